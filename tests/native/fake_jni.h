// A small in-process stand-in for the JVM side of JNI, so native tests and fuzzers can call the
// library's Java_* entries directly (no JVM: sanitizers stay usable). It covers the calls our
// entries make: strings, float[] and Object[] arrays, class/method/field lookup, object
// creation and field writes, local and global references, and pending exceptions.
//
// One fakejni::Env per thread, as a JNIEnv is per thread. Classes, method and field IDs are
// process-wide (entries may cache them across calls and threads). Objects live in the Env's
// arena until the Env goes; DeleteLocalRef only counts, so a test can check that an entry
// does not leave local references behind.
#pragma once

#include <jni.h>

#include <atomic>
#include <cstdarg>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace fakejni {

// Object and Class refer to each other, so Class is declared first.
struct Class;

// Base of what a jobject points to: the handle is simply the object's address. Derived types keep
// Object as their first base so that casts through jobject preserve the address. The virtual
// destructor lets the arena delete through Object, and makes the dynamic_cast in as() possible.
struct Object {
    explicit Object(const Class* c) : cls(c) {}
    virtual ~Object() = default;
    const Class* cls;
};

// Has no class of its own: cls stays null. Looking one up here would lock the registry mutex again
// while Registry::cls holds it to create this object.
struct Class : Object {
    explicit Class(std::string n) : Object(nullptr), name(std::move(n)) {}
    std::string name;
};

// What a jmethodID or jfieldID points to. Registry creates one per distinct key, so pointers can
// be compared instead of names.
struct Member {
    const Class* cls;
    std::string name, signature;
};

// Declared ahead for the constructors below; the definition has to wait until Registry is
// complete.
const Class* classNamed(const std::string& name);

struct String : Object {
    explicit String(std::string s) : Object(classNamed("java/lang/String")), utf(std::move(s)) {}
    std::string utf;
};

// "[F" is the JNI name of float[].
struct FloatArray : Object {
    explicit FloatArray(std::vector<float> v) : Object(classNamed("[F")), values(std::move(v)) {}
    std::vector<float> values;
};

// The class name is built from the element class, so java/lang/String gives "[Ljava/lang/String;".
// The base is initialised before the members, which is why it reads the parameter and not
// elementClass. Elements start as null and are plain handles: the array does not own what they
// point to.
struct ObjectArray : Object {
    ObjectArray(const Class* element, size_t n)
        : Object(classNamed("[L" + (element ? element->name : std::string("java/lang/Object")) + ";")),
          elementClass(element),
          elements(n, nullptr) {}
    const Class* elementClass;
    std::vector<jobject> elements;
};

// A Java object reduced to the field values an entry wrote, which tests read back with has() and
// get().
struct Instance : Object {
    explicit Instance(const Class* c) : Object(c) {}
    // A double holds a 32-bit int, a float or a boolean without loss.
    std::map<const Member*, double> fields;  // every int, float and boolean field written
    // Matches on the field name alone; signature and declaring class play no part.
    bool has(const std::string& name) const {
        for (auto& f : fields)
            if (f.first->name == name) return true;
        return false;
    }
    // A field that was not written reads as -12345. Use has() where that could be a real value.
    double get(const std::string& name) const {
        for (auto& f : fields)
            if (f.first->name == name) return f.second;
        return -12345;
    }
};

// Process-wide registry of classes and member IDs.
struct Registry {
    // Guards both maps. It is not recursive, so code running under it must not call back into the
    // registry.
    std::mutex mutex;
    // The maps hold pointers, so a Class or Member keeps its address as the map grows. Entries are
    // not erased, which keeps cached handles usable.
    std::map<std::string, std::unique_ptr<Class>> classes;
    std::map<std::string, std::unique_ptr<Member>> members;

    static Registry& get() {
        // A function-local static is built once, even when several threads arrive together.
        static Registry r;
        return r;
    }
    // Creates the class on first request, so a lookup does not fail for an unknown name, and equal
    // names give the same pointer.
    const Class* cls(const std::string& name) {
        std::lock_guard<std::mutex> lock(mutex);
        auto& slot = classes[name];
        if (!slot) slot.reset(new Class(name));
        return slot.get();
    }
    // The key joins kind, class, name and signature: method hashCode of java/lang/Object is
    // "Mjava/lang/Object.hashCode:()I". The kind letter keeps a field and a method with the same
    // name and signature apart, and the signature separates overloads.
    const Member* member(const Class* c, const char* name, const char* sig, char kind) {
        std::lock_guard<std::mutex> lock(mutex);
        auto& slot = members[std::string(1, kind) + c->name + "." + name + ":" + sig];
        if (!slot) slot.reset(new Member{c, name, sig});
        return slot.get();
    }
};

inline const Class* classNamed(const std::string& name) { return Registry::get().cls(name); }

// The JVM state of one thread: the function table that entries call through, the objects made so
// far, the reference counters and the pending exception. Tests create values with the helpers,
// pass env() to an entry, then inspect the results and counters.
struct Env {
    // Must stay the first member: the JNIEnv* handed to entries is the address of the Env.
    JNIEnv jni;
    JNINativeInterface_ table;
    // Owns the objects made through make(). Classes belong to the Registry instead.
    std::vector<std::unique_ptr<Object>> arena;
    long liveLocalRefs = 0;  // local references handed out by JNI calls and not deleted
    // Gets minus releases, as is floatElementsHeld: a value other than zero after an entry means
    // an unbalanced pair.
    long stringCharsHeld = 0;
    long floatElementsHeld = 0;
    bool pending = false;
    std::string pendingClass, pendingMessage;

    Env();
    // jni.functions points at this object's own table, so a copy would keep using the table of the
    // original.
    Env(const Env&) = delete;
    Env& operator=(const Env&) = delete;

    JNIEnv* env() { return &jni; }

    template <class T, class... A>
    T* make(A&&... a) {
        // Growing the vector moves the unique_ptrs and not the objects, so handles given out
        // earlier stay valid.
        arena.emplace_back(new T(std::forward<A>(a)...));
        return static_cast<T*>(arena.back().get());
    }
    // Test-side constructors of Java values (not counted as local references).
    jstring string(const std::string& s) { return reinterpret_cast<jstring>(make<String>(s)); }
    jfloatArray floats(std::vector<float> v) { return reinterpret_cast<jfloatArray>(make<FloatArray>(std::move(v))); }
    // Builds a float[][]: one FloatArray per row, whose lengths may differ.
    jobjectArray rows(const std::vector<std::vector<float>>& rows) {
        auto* a = make<ObjectArray>(classNamed("[F"), rows.size());
        for (size_t i = 0; i < rows.size(); i++) a->elements[i] = floats(rows[i]);
        return reinterpret_cast<jobjectArray>(a);
    }
    // The placeholder nulls are replaced by items, whose handles must come from objects that live
    // as long as the array.
    jobjectArray objects(const Class* element, std::vector<jobject> items) {
        auto* a = make<ObjectArray>(element, items.size());
        a->elements = std::move(items);
        return reinterpret_cast<jobjectArray>(a);
    }

    // The exception an entry left pending ("" when none), cleared.
    std::string takeException() {
        // Joins class and message, for example "java/lang/ArrayIndexOutOfBoundsException: 5".
        std::string r = pending ? pendingClass + ": " + pendingMessage : "";
        pending = false;
        pendingClass.clear();
        pendingMessage.clear();
        return r;
    }
    // Drops the arena (objects of earlier calls); only between calls.
    void reset() {
        // Invalidates handles to arena objects, while classes and member IDs survive in the
        // Registry. The held counters and a pending exception are left as they are.
        arena.clear();
        liveLocalRefs = 0;
    }

    // Valid because jni sits at offset zero, so both pointers hold the same address.
    static Env& of(JNIEnv* e) { return *reinterpret_cast<Env*>(e); }
};

namespace impl {

template <class T>
T* as(jobject o) {
    // Gives null for a null handle and for an object of another kind.
    return dynamic_cast<T*>(reinterpret_cast<Object*>(o));
}

// Counts a non-null result as one more local reference. The handle is the object's address, so two
// references to one object are equal.
inline jobject local(JNIEnv* e, Object* o) {
    if (o) Env::of(e).liveLocalRefs++;
    return reinterpret_cast<jobject>(o);
}

// A later throw replaces an exception that is still pending.
inline void throwNew(JNIEnv* e, const std::string& cls, const std::string& msg) {
    Env& env = Env::of(e);
    env.pending = true;
    env.pendingClass = cls;
    env.pendingMessage = msg;
}

inline jclass FindClass(JNIEnv* e, const char* name) {
    return reinterpret_cast<jclass>(local(e, const_cast<Class*>(classNamed(name))));
}
inline jint ThrowNew(JNIEnv* e, jclass c, const char* msg) {
    throwNew(e, as<Class>(c)->name, msg ? msg : "");
    return 0;
}
// Keeps the class name and no message. An object without a class is recorded as
// java/lang/Throwable.
inline jint Throw(JNIEnv* e, jthrowable t) {
    Object* o = reinterpret_cast<Object*>(t);
    throwNew(e, o && o->cls ? o->cls->name : "java/lang/Throwable", "");
    return 0;
}
// The Class of the pending exception serves as the throwable object.
inline jthrowable ExceptionOccurred(JNIEnv* e) {
    return Env::of(e).pending ? reinterpret_cast<jthrowable>(const_cast<Class*>(classNamed(Env::of(e).pendingClass)))
                              : nullptr;
}
inline void ExceptionDescribe(JNIEnv*) {}
// The old class and message may stay behind, since their readers check pending first.
inline void ExceptionClear(JNIEnv* e) { Env::of(e).pending = false; }
inline jboolean ExceptionCheck(JNIEnv* e) { return Env::of(e).pending ? JNI_TRUE : JNI_FALSE; }

// Returns the same handle, so a global reference to an arena object ends with the arena, while one
// to a class lasts.
inline jobject NewGlobalRef(JNIEnv*, jobject o) { return o; }
inline void DeleteGlobalRef(JNIEnv*, jobject) {}
inline void DeleteLocalRef(JNIEnv* e, jobject o) {
    if (o) Env::of(e).liveLocalRefs--;
}
inline jobject NewLocalRef(JNIEnv* e, jobject o) { return local(e, reinterpret_cast<Object*>(o)); }
inline jint EnsureLocalCapacity(JNIEnv*, jint) { return 0; }
inline jint PushLocalFrame(JNIEnv*, jint) { return 0; }
// Frames are not tracked: references made since the push remain counted until they are deleted.
inline jobject PopLocalFrame(JNIEnv*, jobject r) { return r; }
inline jboolean IsSameObject(JNIEnv*, jobject a, jobject b) { return a == b ? JNI_TRUE : JNI_FALSE; }
inline jclass GetObjectClass(JNIEnv* e, jobject o) {
    return reinterpret_cast<jclass>(local(e, const_cast<Class*>(reinterpret_cast<Object*>(o)->cls)));
}
// Null passes for every class, as JNI defines. There is no class hierarchy here, so a match needs
// the exact class or java/lang/Object.
inline jboolean IsInstanceOf(JNIEnv*, jobject o, jclass c) {
    if (!o) return JNI_TRUE;
    const Class* want = reinterpret_cast<Class*>(c);
    return (want->name == "java/lang/Object" || reinterpret_cast<Object*>(o)->cls == want) ? JNI_TRUE : JNI_FALSE;
}

// Registers the method on first request, so the result is not null whatever the name.
inline jmethodID GetMethodID(JNIEnv*, jclass c, const char* name, const char* sig) {
    return reinterpret_cast<jmethodID>(
        const_cast<Member*>(Registry::get().member(reinterpret_cast<Class*>(c), name, sig, 'M')));
}
inline jfieldID GetFieldID(JNIEnv*, jclass c, const char* name, const char* sig) {
    return reinterpret_cast<jfieldID>(
        const_cast<Member*>(Registry::get().member(reinterpret_cast<Class*>(c), name, sig, 'F')));
}
// No constructor runs and the arguments are ignored: the new object starts without fields.
inline jobject NewObjectV(JNIEnv* e, jclass c, jmethodID, va_list) {
    return local(e, Env::of(e).make<Instance>(reinterpret_cast<Class*>(c)));
}
// The C++ JNIEnv wrapper forwards its variadic call to NewObjectV; this entry serves callers that
// go through the table.
inline jobject NewObject(JNIEnv* e, jclass c, jmethodID m, ...) {
    va_list args;
    va_start(args, m);
    jobject o = NewObjectV(e, c, m, args);
    va_end(args);
    return o;
}
inline jobject NewObjectA(JNIEnv* e, jclass c, jmethodID, const jvalue*) {
    return local(e, Env::of(e).make<Instance>(reinterpret_cast<Class*>(c)));
}
inline jobject AllocObject(JNIEnv* e, jclass c) { return NewObjectA(e, c, nullptr, nullptr); }
// The field ID is the map key, so a second write to the field replaces the first. The object must
// be an Instance.
inline void SetIntField(JNIEnv*, jobject o, jfieldID f, jint v) {
    as<Instance>(o)->fields[reinterpret_cast<Member*>(f)] = v;
}
inline void SetFloatField(JNIEnv*, jobject o, jfieldID f, jfloat v) {
    as<Instance>(o)->fields[reinterpret_cast<Member*>(f)] = v;
}
inline void SetBooleanField(JNIEnv*, jobject o, jfieldID f, jboolean v) {
    as<Instance>(o)->fields[reinterpret_cast<Member*>(f)] = v;
}

inline jstring NewStringUTF(JNIEnv* e, const char* s) {
    return reinterpret_cast<jstring>(local(e, Env::of(e).make<String>(s)));
}
inline jsize GetStringUTFLength(JNIEnv*, jstring s) { return static_cast<jsize>(as<String>(s)->utf.size()); }
inline jsize GetStringLength(JNIEnv*, jstring s) { return static_cast<jsize>(as<String>(s)->utf.size()); }
// Hands out the string's own buffer, which is why isCopy is false. It stays valid as long as the
// String does.
inline const char* GetStringUTFChars(JNIEnv* e, jstring s, jboolean* isCopy) {
    if (isCopy) *isCopy = JNI_FALSE;
    Env::of(e).stringCharsHeld++;
    return as<String>(s)->utf.c_str();
}
inline void ReleaseStringUTFChars(JNIEnv* e, jstring, const char*) { Env::of(e).stringCharsHeld--; }
// buf needs room for len + 1 bytes because a terminator follows the copied text.
inline void GetStringUTFRegion(JNIEnv*, jstring s, jsize start, jsize len, char* buf) {
    std::memcpy(buf, as<String>(s)->utf.data() + start, static_cast<size_t>(len));
    buf[len] = 0;
}

inline jsize GetArrayLength(JNIEnv*, jarray a) {
    Object* o = reinterpret_cast<Object*>(a);
    if (auto* f = dynamic_cast<FloatArray*>(o)) return static_cast<jsize>(f->values.size());
    // The cast to a reference throws std::bad_cast for an object that is neither kind of array.
    return static_cast<jsize>(dynamic_cast<ObjectArray&>(*o).elements.size());
}
inline jobjectArray NewObjectArray(JNIEnv* e, jsize n, jclass c, jobject init) {
    auto* a = Env::of(e).make<ObjectArray>(reinterpret_cast<Class*>(c), static_cast<size_t>(n));
    for (auto& x : a->elements) x = init;
    return reinterpret_cast<jobjectArray>(local(e, a));
}
// A bad index leaves an exception pending and returns null. A null element also returns null, but
// without an exception or a counted reference.
inline jobject GetObjectArrayElement(JNIEnv* e, jobjectArray a, jsize i) {
    auto* arr = as<ObjectArray>(a);
    if (i < 0 || static_cast<size_t>(i) >= arr->elements.size()) {
        throwNew(e, "java/lang/ArrayIndexOutOfBoundsException", std::to_string(i));
        return nullptr;
    }
    return local(e, reinterpret_cast<Object*>(arr->elements[static_cast<size_t>(i)]));
}
inline void SetObjectArrayElement(JNIEnv* e, jobjectArray a, jsize i, jobject v) {
    auto* arr = as<ObjectArray>(a);
    if (i < 0 || static_cast<size_t>(i) >= arr->elements.size()) {
        throwNew(e, "java/lang/ArrayIndexOutOfBoundsException", std::to_string(i));
        return;
    }
    arr->elements[static_cast<size_t>(i)] = v;
}
inline jfloat* GetFloatArrayElements(JNIEnv* e, jfloatArray a, jboolean* isCopy) {
    if (isCopy) *isCopy = JNI_FALSE;
    Env::of(e).floatElementsHeld++;
    auto& v = as<FloatArray>(a)->values;
    // An empty vector may have a null data pointer, which a caller would take for failure, so it
    // gets this address instead.
    static float none = 0;
    return v.empty() ? &none : v.data();
}
// The caller worked on the array itself, so there is nothing to copy back, and the mode, JNI_ABORT
// included, makes no difference.
inline void ReleaseFloatArrayElements(JNIEnv* e, jfloatArray, jfloat*, jint) { Env::of(e).floatElementsHeld--; }
inline void GetFloatArrayRegion(JNIEnv* e, jfloatArray a, jsize start, jsize len, jfloat* buf) {
    auto& v = as<FloatArray>(a)->values;
    // The operands are widened before the addition, so large values cannot overflow jsize. With 4
    // values, start 2 and len 3 is refused, while start 4 and len 0 passes.
    if (start < 0 || len < 0 || static_cast<size_t>(start) + static_cast<size_t>(len) > v.size()) {
        throwNew(e, "java/lang/ArrayIndexOutOfBoundsException", "region");
        return;
    }
    std::memcpy(buf, v.data() + start, sizeof(float) * static_cast<size_t>(len));
}
// The values start at zero, as in Java.
inline jfloatArray NewFloatArray(JNIEnv* e, jsize n) {
    return reinterpret_cast<jfloatArray>(
        local(e, Env::of(e).make<FloatArray>(std::vector<float>(static_cast<size_t>(n)))));
}
inline void SetFloatArrayRegion(JNIEnv* e, jfloatArray a, jsize start, jsize len, const jfloat* buf) {
    auto& v = as<FloatArray>(a)->values;
    // The check comes before the copy, so a refused region leaves the array unchanged.
    if (start < 0 || len < 0 || static_cast<size_t>(start) + static_cast<size_t>(len) > v.size()) {
        throwNew(e, "java/lang/ArrayIndexOutOfBoundsException", "region");
        return;
    }
    std::memcpy(v.data() + start, buf, sizeof(float) * static_cast<size_t>(len));
}
// Serves float arrays, and shares their counter, so critical and ordinary holds are balanced
// together.
inline void* GetPrimitiveArrayCritical(JNIEnv* e, jarray a, jboolean* isCopy) {
    return GetFloatArrayElements(e, reinterpret_cast<jfloatArray>(a), isCopy);
}
inline void ReleasePrimitiveArrayCritical(JNIEnv* e, jarray a, void* p, jint mode) {
    ReleaseFloatArrayElements(e, reinterpret_cast<jfloatArray>(a), static_cast<jfloat*>(p), mode);
}

}  // namespace impl

inline Env::Env() {
    std::memset(&table, 0, sizeof table);  // an unlisted call crashes loudly at a null pointer
    using namespace impl;
    // The table's members are typed function pointers, so a function whose signature differs from
    // jni.h does not compile here.
    table.FindClass = FindClass;
    table.ThrowNew = ThrowNew;
    table.Throw = Throw;
    table.ExceptionOccurred = ExceptionOccurred;
    table.ExceptionDescribe = ExceptionDescribe;
    table.ExceptionClear = ExceptionClear;
    table.ExceptionCheck = ExceptionCheck;
    table.NewGlobalRef = NewGlobalRef;
    table.DeleteGlobalRef = DeleteGlobalRef;
    table.DeleteLocalRef = DeleteLocalRef;
    table.NewLocalRef = NewLocalRef;
    table.EnsureLocalCapacity = EnsureLocalCapacity;
    table.PushLocalFrame = PushLocalFrame;
    table.PopLocalFrame = PopLocalFrame;
    table.IsSameObject = IsSameObject;
    table.GetObjectClass = GetObjectClass;
    table.IsInstanceOf = IsInstanceOf;
    table.GetMethodID = GetMethodID;
    table.GetFieldID = GetFieldID;
    table.NewObject = NewObject;
    table.NewObjectV = NewObjectV;
    table.NewObjectA = NewObjectA;
    table.AllocObject = AllocObject;
    table.SetIntField = SetIntField;
    table.SetFloatField = SetFloatField;
    table.SetBooleanField = SetBooleanField;
    table.NewStringUTF = NewStringUTF;
    table.GetStringUTFLength = GetStringUTFLength;
    table.GetStringLength = GetStringLength;
    table.GetStringUTFChars = GetStringUTFChars;
    table.ReleaseStringUTFChars = ReleaseStringUTFChars;
    table.GetStringUTFRegion = GetStringUTFRegion;
    table.GetArrayLength = GetArrayLength;
    table.NewObjectArray = NewObjectArray;
    table.GetObjectArrayElement = GetObjectArrayElement;
    table.SetObjectArrayElement = SetObjectArrayElement;
    table.GetFloatArrayElements = GetFloatArrayElements;
    table.ReleaseFloatArrayElements = ReleaseFloatArrayElements;
    table.GetFloatArrayRegion = GetFloatArrayRegion;
    table.NewFloatArray = NewFloatArray;
    table.SetFloatArrayRegion = SetFloatArrayRegion;
    table.GetPrimitiveArrayCritical = GetPrimitiveArrayCritical;
    table.ReleasePrimitiveArrayCritical = ReleasePrimitiveArrayCritical;
    jni.functions = &table;
}

}  // namespace fakejni
