// JNI entries of KalmanSortTracker: create a SORT tracker, feed it one frame of detection
// rows at a time, release it.
//
// Handles come from the tracker registry (tracking/tracker_registry.h): never reissued, so a
// released or made-up handle is refused. Each tracker has its own mutex: calls on one handle
// from several Java threads run one after the other.
#include "SortTracker.h"
#include "common/messages.h"
#include "jni/jni_support.h"
#include "tracking/tracker_registry.h"

#include <jni.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

using namespace corvelle::jni;

// The class and member handles of TrackBox$NativeTrackBox.
typedef struct _JNI_POSREC {
    jclass cls;
    jmethodID constructortorID;
    jfieldID frame;
    jfieldID id;
    jfieldID x1;
    jfieldID y1;
    jfieldID width;
    jfieldID height;
    jfieldID boxId;
    jfieldID update_hits;
    jfieldID predict_hits;
    jfieldID vx;
    jfieldID vy;
    jfieldID predicted;
} JNI_POSREC;

// Looks the handles up and returns a new record whose class is a global reference, so the
// record may be kept across calls and threads. Returns nullptr, with the JVM's error
// pending, when the class or one of its members is missing.
JNI_POSREC* LoadJniPosRec(JNIEnv* env) {
    struct Field {
        jfieldID JNI_POSREC::*member;
        const char* name;
        const char* signature;
    };
    static const Field kFields[] = {
        {&JNI_POSREC::frame, "frame", "I"},
        {&JNI_POSREC::id, "id", "I"},
        {&JNI_POSREC::x1, "x1", "F"},
        {&JNI_POSREC::y1, "y1", "F"},
        {&JNI_POSREC::width, "width", "F"},
        {&JNI_POSREC::height, "height", "F"},
        {&JNI_POSREC::boxId, "boxId", "I"},
        {&JNI_POSREC::update_hits, "update_hits", "I"},
        {&JNI_POSREC::predict_hits, "predict_hits", "I"},
        {&JNI_POSREC::vx, "vx", "F"},
        {&JNI_POSREC::vy, "vy", "F"},
        {&JNI_POSREC::predicted, "predicted", "Z"},
    };

    std::unique_ptr<JNI_POSREC> rec(new JNI_POSREC());
    jclass local = env->FindClass(
        "com/halvoria/examples/lumetra/aicore/aiLibs/algorithm/nativewarpper/sorttrack/"
        "TrackBox$NativeTrackBox");
    if (!local) return nullptr;
    std::printf(corvelle::messages::TRACKBOX_CLASS_FOUND);
    std::fflush(stdout);
    rec->cls = static_cast<jclass>(env->NewGlobalRef(local));
    env->DeleteLocalRef(local);
    if (!rec->cls) return nullptr;

    // Drops the global reference when a member turns out to be missing.
    auto fail = [&]() -> JNI_POSREC* {
        env->DeleteGlobalRef(rec->cls);
        return nullptr;
    };
    rec->constructortorID = env->GetMethodID(rec->cls, "<init>", "()V");
    if (!rec->constructortorID) return fail();
    std::printf(corvelle::messages::TRACKBOX_CTOR_FOUND);
    std::fflush(stdout);
    for (const Field& f : kFields) {
        rec.get()->*f.member = env->GetFieldID(rec->cls, f.name, f.signature);
        if (!(rec.get()->*f.member)) return fail();
    }
    return rec.release();
}

namespace {

std::shared_ptr<corvelle::tracking::LiveTracker> liveTracker(jlong handle) {
    std::shared_ptr<corvelle::tracking::LiveTracker> live = corvelle::tracking::findTracker(handle);
    if (!live) {
        throwIllegalState("tracker handle " + hexText(handle) + " is not live (never created or already released)");
    }
    return live;
}

// The record is looked up once per process, at the first frame, and kept.
const JNI_POSREC& posRec(JNIEnv* env) {
    static std::mutex mutex;
    static JNI_POSREC* kept = nullptr;
    std::lock_guard<std::mutex> lock(mutex);
    if (!kept) {
        kept = LoadJniPosRec(env);
        if (!kept) {
            checkPending(env);  // the JVM's NoClassDefFoundError or NoSuchMethodError, usually
            throwIllegalState("TrackBox.NativeTrackBox could not be looked up (keep it when shrinking the app)");
        }
    }
    return *kept;
}

// A frame beyond the tracker's limits (SortTracker::checkFrameSize) is a bad argument to Java.
void checkFrameSize(size_t liveTracks, size_t detections) {
    try {
        SortTrackerNS::SortTracker::checkFrameSize(liveTracks, detections);
    } catch (const std::invalid_argument& e) {
        throwIllegalArgument(e.what());
    }
}

std::string floatText(float v) {
    std::ostringstream os;
    os << v;
    return os.str();
}

// Reads every row (x1, y1, x2, y2, ...) before anything is tracked, so a bad row leaves
// the tracker as it was. Each row's reference is dropped once read: a frame of thousands
// of rows stays within the JNI local reference capacity.
std::vector<cv::Rect_<float>> readDetections(JNIEnv* env, jobjectArray bboxesObjArr) {
    if (!bboxesObjArr) throwIllegalArgument("boxes is null");
    const jsize len1 = env->GetArrayLength(bboxesObjArr);
    checkFrameSize(0, static_cast<size_t>(len1));  // too many rows: refused before reading them
    std::vector<cv::Rect_<float>> detRectData;
    detRectData.reserve(static_cast<size_t>(len1));
    for (jsize i = 0; i < len1; i++) {
        LocalRef<jobject> row(env, env->GetObjectArrayElement(bboxesObjArr, i));
        checkPending(env);
        const std::string name = "boxes row " + std::to_string(i);
        if (!row) throwIllegalArgument(name + " is null");
        FloatElements values(env, static_cast<jfloatArray>(row.get()));
        if (values.size() < 4) {
            throwIllegalArgument(name + " needs 4 floats {x1, y1, x2, y2}, got " + std::to_string(values.size()));
        }
        const jfloat* v = values.data();
        requireFinite(v, 4, name);
        const float x1 = v[0], y1 = v[1], x2 = v[2], y2 = v[3];
        // The row's text is made only for a refusal, not for every row of every frame.
        const auto refuse = [&](const std::string& problem) {
            std::string message = name;
            message += " {";
            message += floatText(x1);
            message += ", ";
            message += floatText(y1);
            message += ", ";
            message += floatText(x2);
            message += ", ";
            message += floatText(y2);
            message += "} ";
            message += problem;
            throwIllegalArgument(message);
        };
        if (!(x2 > x1) || !(y2 > y1)) refuse("is inverted or empty: needs x2 > x1 and y2 > y1");
        const cv::Rect_<float> box(x1, y1, x2 - x1, y2 - y1);
        const std::string problem = SortTrackerNS::SortTracker::boxProblem(box);
        if (!problem.empty()) refuse(problem);
        detRectData.push_back(box);
    }
    return detRectData;
}

// Ended tracks as 6 ints each: id, reason (0 aged out, 1 left the frame), then the raw float
// bits of x, y, width and height (Float.intBitsToFloat restores them exactly).
jintArray endedToJava(JNIEnv* env, const std::vector<SortTrackerNS::EndedTrack>& ended) {
    std::vector<jint> packed;
    packed.reserve(ended.size() * 6);
    for (const SortTrackerNS::EndedTrack& t : ended) {
        packed.push_back(t.id);
        packed.push_back(t.reason == SortTrackerNS::EndReason::AgedOut ? 0 : 1);
        for (float v : {t.box.x, t.box.y, t.box.width, t.box.height}) {
            jint bits;
            std::memcpy(&bits, &v, sizeof bits);
            packed.push_back(bits);
        }
    }
    jintArray array = env->NewIntArray(static_cast<jsize>(packed.size()));
    checkPending(env);
    env->SetIntArrayRegion(array, 0, static_cast<jsize>(packed.size()), packed.data());
    checkPending(env);
    return array;
}

jobjectArray toJava(JNIEnv* env, const JNI_POSREC& rec, const std::vector<SortTrackerNS::TrackingBox>& trackResults) {
    return objectArray(env, rec.cls, trackResults.size(), [&](size_t i) {
        const SortTrackerNS::TrackingBox& t = trackResults[i];
        jobject jPosRec = env->NewObject(rec.cls, rec.constructortorID);
        checkPending(env);
        env->SetIntField(jPosRec, rec.frame, t.frame);
        env->SetIntField(jPosRec, rec.id, t.id);
        env->SetFloatField(jPosRec, rec.x1, t.box.x);
        env->SetFloatField(jPosRec, rec.y1, t.box.y);
        env->SetFloatField(jPosRec, rec.width, t.box.width);
        env->SetFloatField(jPosRec, rec.height, t.box.height);
        env->SetIntField(jPosRec, rec.boxId, t.boxId);
        env->SetIntField(jPosRec, rec.update_hits, t.update_hits);
        env->SetIntField(jPosRec, rec.predict_hits, t.predict_hits);
        env->SetFloatField(jPosRec, rec.vx, t.vx);
        env->SetFloatField(jPosRec, rec.vy, t.vy);
        env->SetBooleanField(jPosRec, rec.predicted, t.predicted ? JNI_TRUE : JNI_FALSE);
        return jPosRec;
    });
}

}  // namespace

extern "C" JNIEXPORT jlong JNICALL
Java_com_halvoria_examples_lumetra_aicore_aiLibs_algorithm_nativewarpper_sorttrack_KalmanSortTracker_initNative(
    JNIEnv* env, jclass /*clazzthis*/) {
    return guard(env, jlong{0}, [&] {
        // The new tracker numbers its tracks from 1; no other tracker is affected.
        return static_cast<jlong>(corvelle::tracking::createTracker());
    });
}

extern "C" JNIEXPORT jlong JNICALL
Java_com_halvoria_examples_lumetra_aicore_aiLibs_algorithm_nativewarpper_sorttrack_KalmanSortTracker_initNativeWith(
    JNIEnv* env, jclass /*clazzthis*/, jint maxAge, jint minHits, jdouble iouThreshold, jboolean keepConfirmed,
    jint frameWidth, jint frameHeight) {
    return guard(env, jlong{0}, [&] {
        const cv::Size frameSize(frameWidth, frameHeight);
        try {
            SortTrackerNS::SortTracker::checkSettings(maxAge, minHits, iouThreshold, frameSize);
        } catch (const std::invalid_argument& e) {
            throwIllegalArgument(e.what());
        }
        const int64_t handle = corvelle::tracking::createTracker();
        // Not yet known to any other thread, but set under its lock like every later use.
        std::shared_ptr<corvelle::tracking::LiveTracker> live = liveTracker(handle);
        std::lock_guard<std::mutex> lock(live->mutex);
        SortTrackerNS::SortTracker& t = live->tracker;
        t.max_age = maxAge;
        t.min_hits = minHits;
        t.iouThreshold = iouThreshold;
        t.keep_confirmed = keepConfirmed;
        t.frame_size = frameSize;
        return static_cast<jlong>(handle);
    });
}

extern "C" JNIEXPORT jintArray JNICALL
Java_com_halvoria_examples_lumetra_aicore_aiLibs_algorithm_nativewarpper_sorttrack_KalmanSortTracker_nativeEndedTracks(
    JNIEnv* env, jclass /*clazzthis*/, jlong cppSortTrackerPtr) {
    return guard(env, static_cast<jintArray>(nullptr), [&] {
        std::shared_ptr<corvelle::tracking::LiveTracker> live = liveTracker(cppSortTrackerPtr);
        std::vector<SortTrackerNS::EndedTrack> ended;
        {
            std::lock_guard<std::mutex> lock(live->mutex);
            ended = live->tracker.ended_tracks();
        }
        return endedToJava(env, ended);
    });
}

extern "C" JNIEXPORT jobjectArray JNICALL
Java_com_halvoria_examples_lumetra_aicore_aiLibs_algorithm_nativewarpper_sorttrack_KalmanSortTracker_nativeTrackSort(
    JNIEnv* env, jclass /*clazzthis*/, jobjectArray bboxesObjArr, jboolean isInited, jboolean isPredict,
    jlong cppSortTrackerPtr) {
    return guard(env, static_cast<jobjectArray>(nullptr), [&] {
        std::shared_ptr<corvelle::tracking::LiveTracker> live = liveTracker(cppSortTrackerPtr);
        const JNI_POSREC& jniPosRec = posRec(env);

        // With both flags set the frame is prediction-only and the array is not read.
        std::vector<cv::Rect_<float>> detRectData;
        if (!(isInited && isPredict)) detRectData = readDetections(env, bboxesObjArr);

        std::vector<SortTrackerNS::TrackingBox> trackResults;
        {
            std::lock_guard<std::mutex> lock(live->mutex);
            checkFrameSize(live->tracker.trackers.size(), detRectData.size());
            trackResults = live->tracker.doSortTrack(std::move(detRectData));
        }
        return toJava(env, jniPosRec, trackResults);
    });
}

extern "C" JNIEXPORT void JNICALL
Java_com_halvoria_examples_lumetra_aicore_aiLibs_algorithm_nativewarpper_sorttrack_KalmanSortTracker_releaseNative(
    JNIEnv* env, jclass /*clazzthis*/, jlong cppSortTrackerPtr) {
    guardVoid(env, [&] {
        // 0, unknown or already released: nothing to do. A frame still running on another
        // thread finishes on the tracker and frees it.
        corvelle::tracking::releaseTracker(cppSortTrackerPtr);
    });
}
