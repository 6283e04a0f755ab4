/*
 * Turns the two Java arrays of a camera frame into a FrameInput::Frame that points at the planes'
 * bytes. The constructor runs acquire, which checks the layout, gets each plane's memory from
 * bytesOf, fills frame_ and last narrows it to the crop. What was taken is noted in planeRefs_,
 * held_ and mats_, and release gives it back. The pointers in frame_ are therefore good only while
 * the object lives.
 */
#include "jni/frame_support.h"

#include "frame/frame_formats.h"
#include "jni/jni_support.h"

namespace corvelle::jni {

namespace {

// A format added to the enum must be counted here too, or acquire refuses it as unknown.
const int kFormats = 6;  // FrameInput::Format, YUV_420_888 .. BGRA

}  // namespace

// C++ runs no destructor for an object whose constructor threw, so what acquire had already taken
// is released here. commit_ is still false then, so nothing is written back.
JavaFrame::JavaFrame(JNIEnv* env, jobjectArray planes, jintArray layout, const char* what) : env_(env) {
    try {
        acquire(planes, layout, what);
    } catch (...) {
        release();
        throw;
    }
}

JavaFrame::~JavaFrame() { release(); }

void JavaFrame::acquire(jobjectArray planes, jintArray layout, const char* what) {
    const std::string prefix = std::string(what) + ": ";
    if (!layout) throwIllegalArgument(prefix + "layout is null");
    if (!planes) throwIllegalArgument(prefix + "planes are null");
    const jsize ints = env_->GetArrayLength(layout);
    // The first four ints must exist before the format and the plane count can be read from them.
    if (ints < 4) throwIllegalArgument(prefix + "layout has " + std::to_string(ints) + " ints, needs at least 4");
    std::vector<jint> l(static_cast<size_t>(ints));
    env_->GetIntArrayRegion(layout, 0, ints, l.data());
    checkPending(env_);
    if (l[0] < 0 || l[0] >= kFormats) throwIllegalArgument(prefix + "unknown format " + std::to_string(l[0]));
    const jint count = l[3];
    if (count < 1 || count > 3) throwIllegalArgument(prefix + std::to_string(count) + " planes: must be 1 to 3");
    // One plane needs 4 + 4 = 8 ints, or 12 with a crop; three planes need 16, or 20 with a crop.
    // Any other length is refused, so the indices below stay inside the layout.
    const jint planeInts = 4 + 4 * count;
    const bool cropped = ints == planeInts + 4;
    if (ints != planeInts && !cropped) {
        throwIllegalArgument(prefix + "layout has " + std::to_string(ints) + " ints, " + std::to_string(count) +
                             " planes need " + std::to_string(planeInts));
    }
    const jsize given = env_->GetArrayLength(planes);
    if (given != count) {
        throwIllegalArgument(prefix + "layout names " + std::to_string(count) + " planes, " + std::to_string(given) +
                             " given");
    }
    frame_.format = static_cast<FrameInput::Format>(l[0]);
    frame_.width = l[1];
    frame_.height = l[2];
    frame_.planeCount = count;
    LocalRef<jclass> byteArray(env_, env_->FindClass("[B"));
    checkPending(env_);
    LocalRef<jclass> boxedLong(env_, env_->FindClass("java/lang/Long"));
    checkPending(env_);
    for (jint i = 0; i < count; ++i) {
        const std::string label = prefix + "plane " + std::to_string(i);
        // Stored before it is checked, so release deletes the reference even if a later check
        // throws.
        planeRefs_.push_back(env_->GetObjectArrayElement(planes, i));
        checkPending(env_);
        jobject plane = planeRefs_.back();
        if (!plane) throwIllegalArgument(label + " is null");
        // For plane 1 these are l[8] and l[9], and its row and pixel strides are l[10] and l[11].
        const jint offset = l[4 + 4 * i], length = l[5 + 4 * i];
        jlong capacity = 0;
        uint8_t* base = bytesOf(plane, byteArray.get(), boxedLong.get(), capacity, label);
        // Added as 64-bit values: offset 2147483647 with length 1 gives 2147483648, which would
        // overflow a jint.
        if (offset < 0 || length < 0 || static_cast<jlong>(offset) + length > capacity) {
            throwIllegalArgument(label + ": offset " + std::to_string(offset) + " and length " +
                                 std::to_string(length) + " exceed its " + std::to_string(capacity) + " bytes");
        }
        frame_.planes[i] = FrameInput::Plane{base + offset, static_cast<size_t>(length), l[6 + 4 * i], l[7 + 4 * i]};
    }
    // Size and strides have only been copied so far; they are judged here together with the
    // planes.
    const std::string problem = FrameInput::problem(frame_);
    if (!problem.empty()) throwIllegalArgument(prefix + problem);
    if (cropped) {
        const cv::Rect rect(l[planeInts], l[planeInts + 1], l[planeInts + 2], l[planeInts + 3]);
        const std::string cropProblem = FrameInput::cropProblem(frame_, rect);
        if (!cropProblem.empty()) throwIllegalArgument(prefix + cropProblem);
        frame_ = corvelle::frame::cropChecked(frame_, rect);
    }
}

// The plane's first byte and its size: a direct buffer's memory, a byte[]'s elements (taken
// once per array), or the pixels of the Mat whose address a Long holds (a header of our own
// keeps them for the call).
uint8_t* JavaFrame::bytesOf(jobject plane, jclass byteArray, jclass boxedLong, jlong& capacity,
                            const std::string& label) {
    // The copied header shares the Mat's pixels and keeps them allocated. A Mat that is not 2-D
    // gets capacity 0, so the caller refuses any plane with a length above 0.
    if (env_->IsInstanceOf(plane, boxedLong)) {
        jmethodID longValue = env_->GetMethodID(boxedLong, "longValue", "()J");
        checkPending(env_);
        const jlong address = env_->CallLongMethod(plane, longValue);
        checkPending(env_);
        mats_.push_back(matAt(address, label.c_str()));
        const cv::Mat& m = mats_.back();
        capacity = m.dims != 2 ? 0 : static_cast<jlong>(byteSpan(m));
        return m.data;
    }
    if (env_->IsInstanceOf(plane, byteArray)) {
        jbyteArray array = static_cast<jbyteArray>(plane);
        capacity = env_->GetArrayLength(array);
        // Two references to one array can differ as pointers, hence IsSameObject. Taking the
        // elements twice could yield two copies, and writing both back would let one overwrite the
        // other.
        for (const HeldArray& h : held_) {
            if (env_->IsSameObject(h.array, array)) return reinterpret_cast<uint8_t*>(h.elements);
        }
        jbyte* elements = env_->GetByteArrayElements(array, nullptr);
        if (!elements) throw PendingJavaException{};
        held_.push_back({array, elements});
        return reinterpret_cast<uint8_t*>(elements);
    }
    void* address = env_->GetDirectBufferAddress(plane);
    if (!address) throwIllegalArgument(label + " is neither a byte[] nor a direct ByteBuffer");
    capacity = env_->GetDirectBufferCapacity(plane);
    return static_cast<uint8_t*>(address);
}

// Mode 0 copies the elements back and frees them, JNI_ABORT only frees them. The arrays in held_
// are references owned by planeRefs_, so they are released before those are deleted. The emptied
// lists leave a second call nothing to do.
void JavaFrame::release() {
    for (const HeldArray& h : held_) env_->ReleaseByteArrayElements(h.array, h.elements, commit_ ? 0 : JNI_ABORT);
    held_.clear();
    for (jobject ref : planeRefs_) {
        if (ref) env_->DeleteLocalRef(ref);
    }
    planeRefs_.clear();
    mats_.clear();
}

}  // namespace corvelle::jni
