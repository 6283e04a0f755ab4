# The jar of the app's Java classes (the classes whose native methods libcorvelle implements),
# with a sources jar and a Javadoc jar beside it, all in ${PROJECT_BINARY_DIR}/java and installed
# under share/java. The JVM tests compile and run against this jar, as a user's program does.
find_package(Java 11 REQUIRED COMPONENTS Development)
include(UseJava)
# OpenCV names its jar and its JNI library after its version: opencv-<MAJOR><MINOR><PATCH>.jar and
# libopencv_java<MAJOR><MINOR><PATCH>.so (460 for 4.6.0, 4100 for 4.10.0). The ones of the OpenCV
# this build found are taken, never an unversioned link that may point at another release.
set(CORVELLE_OPENCV_JAVA_VERSION "${OpenCV_VERSION_MAJOR}${OpenCV_VERSION_MINOR}${OpenCV_VERSION_PATCH}")
find_file(OPENCV_JAR NAMES opencv-${CORVELLE_OPENCV_JAVA_VERSION}.jar
  PATHS /usr/share/java/opencv4 /usr/share/java
  DOC "OpenCV's Java classes (org.opencv.core.Mat ...), needed to compile the Java classes")
if(NOT OPENCV_JAR)
  message(FATAL_ERROR "OpenCV's jar (opencv-${CORVELLE_OPENCV_JAVA_VERSION}.jar, OpenCV ${OpenCV_VERSION}) not found: "
    "install libopencv-java, pass -DOPENCV_JAR=/path/to/opencv-${CORVELLE_OPENCV_JAVA_VERSION}.jar, or -DCORVELLE_JAR=OFF")
endif()
message(STATUS "corvelle: OpenCV ${OpenCV_VERSION}, jar ${OPENCV_JAR}")

set(CORVELLE_JAVA_SOURCE_DIR ${PROJECT_SOURCE_DIR}/app/src/main/java)
file(GLOB_RECURSE CORVELLE_JAVA_SOURCES CONFIGURE_DEPENDS ${CORVELLE_JAVA_SOURCE_DIR}/*.java)
set(CORVELLE_JAVA_DIR ${PROJECT_BINARY_DIR}/java)

# The shrinker rules travel in the jar, where R8 and ProGuard look for them.
set(CORVELLE_PROGUARD_RULES ${PROJECT_SOURCE_DIR}/app/src/main/proguard/corvelle.pro)
if(CMAKE_VERSION VERSION_LESS 3.21)
  message(FATAL_ERROR "The jar needs CMake 3.21 or later (add_jar RESOURCES), or -DCORVELLE_JAR=OFF")
endif()

# -implicit:none: only our classes go into the jar, never classes javac found elsewhere.
set(CMAKE_JAVA_COMPILE_FLAGS -Xlint:all -Werror -encoding UTF-8 -implicit:none --release 11)
add_jar(corvelle_jar
  SOURCES ${CORVELLE_JAVA_SOURCES}
  RESOURCES NAMESPACE META-INF/proguard ${CORVELLE_PROGUARD_RULES}
  INCLUDE_JARS ${OPENCV_JAR}
  OUTPUT_NAME corvelle
  VERSION ${PROJECT_VERSION}
  OUTPUT_DIR ${CORVELLE_JAVA_DIR})
get_target_property(CORVELLE_JAR_FILE corvelle_jar JAR_FILE)

set(CORVELLE_SOURCES_JAR ${CORVELLE_JAVA_DIR}/corvelle-${PROJECT_VERSION}-sources.jar)
set(CORVELLE_JAVADOC_JAR ${CORVELLE_JAVA_DIR}/corvelle-${PROJECT_VERSION}-javadoc.jar)
set(_javadoc_dir ${CORVELLE_JAVA_DIR}/javadoc)
add_custom_command(OUTPUT ${CORVELLE_SOURCES_JAR}
  COMMAND ${Java_JAR_EXECUTABLE} cf ${CORVELLE_SOURCES_JAR} -C ${CORVELLE_JAVA_SOURCE_DIR} .
  DEPENDS ${CORVELLE_JAVA_SOURCES}
  COMMENT "Packing the Java sources")
# Javadoc with every doclint check but "missing" as an error: a broken reference or malformed
# comment fails the build, while a trivial getter needs no comment that restates its name.
add_custom_command(OUTPUT ${CORVELLE_JAVADOC_JAR}
  COMMAND ${CMAKE_COMMAND} -E remove_directory ${_javadoc_dir}
  COMMAND ${Java_JAVADOC_EXECUTABLE} -quiet -Xdoclint:all,-missing -Werror -encoding UTF-8 --release 11
          -d ${_javadoc_dir} -classpath ${OPENCV_JAR} ${CORVELLE_JAVA_SOURCES}
  COMMAND ${Java_JAR_EXECUTABLE} cf ${CORVELLE_JAVADOC_JAR} -C ${_javadoc_dir} .
  DEPENDS ${CORVELLE_JAVA_SOURCES}
  COMMENT "Generating the Javadoc jar")
add_custom_target(corvelle_jar_extras ALL DEPENDS ${CORVELLE_SOURCES_JAR} ${CORVELLE_JAVADOC_JAR})
