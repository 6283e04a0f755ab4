# Install rules: the library (and on the host the log stand-in it links), the public headers
# under include/corvelle/, the CMake package (find_package(corvelle CONFIG) gives
# corvelle::corvelle) and corvelle.pc; the jars under share/java when they are built.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(CORVELLE_INSTALL_INCLUDEDIR ${CMAKE_INSTALL_INCLUDEDIR}/corvelle)
set(CORVELLE_INSTALL_CMAKEDIR ${CMAKE_INSTALL_LIBDIR}/cmake/corvelle)

# Everything under include/ installs, by the path callers spell.
install(DIRECTORY ${JNI_DIR}/include/ DESTINATION ${CORVELLE_INSTALL_INCLUDEDIR}
  COMPONENT corvelle_dev FILES_MATCHING PATTERN "*.h")

target_include_directories(corvelle INTERFACE $<INSTALL_INTERFACE:${CORVELLE_INSTALL_INCLUDEDIR}>)
set(_targets corvelle)
if(TARGET hostlog)
  list(APPEND _targets hostlog)
endif()
install(TARGETS ${_targets} EXPORT corvelleTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT corvelle_runtime
    NAMELINK_COMPONENT corvelle_dev
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT corvelle_dev
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT corvelle_runtime)
install(EXPORT corvelleTargets NAMESPACE corvelle:: DESTINATION ${CORVELLE_INSTALL_CMAKEDIR}
  COMPONENT corvelle_dev)

# The OpenCV modules the public headers and the library's link interface need.
set(CORVELLE_OPENCV_COMPONENTS core imgproc video)
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/corvelleConfig.cmake.in
  ${PROJECT_BINARY_DIR}/corvelleConfig.cmake INSTALL_DESTINATION ${CORVELLE_INSTALL_CMAKEDIR})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/corvelleConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/corvelleConfig.cmake ${PROJECT_BINARY_DIR}/corvelleConfigVersion.cmake
  DESTINATION ${CORVELLE_INSTALL_CMAKEDIR} COMPONENT corvelle_dev)

# corvelle.pc finds its prefix from its own place (${pcfiledir}), so an installed tree can be
# moved. OpenCV is a pkg-config requirement (Debian names it opencv4).
set(CORVELLE_PC_OPENCV "opencv4" CACHE STRING "pkg-config name of OpenCV for corvelle.pc's Requires")
file(RELATIVE_PATH CORVELLE_PC_TO_PREFIX
  /prefix/${CMAKE_INSTALL_LIBDIR}/pkgconfig /prefix)
string(REGEX REPLACE "/$" "" CORVELLE_PC_TO_PREFIX "${CORVELLE_PC_TO_PREFIX}")
set(CORVELLE_PC_LIBDIR ${CMAKE_INSTALL_LIBDIR})
set(CORVELLE_PC_INCLUDEDIR ${CORVELLE_INSTALL_INCLUDEDIR})
configure_file(${CMAKE_CURRENT_LIST_DIR}/corvelle.pc.in ${PROJECT_BINARY_DIR}/corvelle.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/corvelle.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig
  COMPONENT corvelle_dev)

if(TARGET corvelle_jar)
  install_jar(corvelle_jar DESTINATION ${CMAKE_INSTALL_DATADIR}/java COMPONENT corvelle_java)
  install(FILES ${CORVELLE_SOURCES_JAR} ${CORVELLE_JAVADOC_JAR}
    DESTINATION ${CMAKE_INSTALL_DATADIR}/java COMPONENT corvelle_java)
endif()
