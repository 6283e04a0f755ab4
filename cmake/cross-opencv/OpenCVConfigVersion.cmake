# Version of the target's OpenCV, read from its headers (shared by every architecture of one
# Debian release, as multiarch packages of one source must have the same version).
file(STRINGS /usr/include/opencv4/opencv2/core/version.hpp _cv_version_lines
  REGEX "^#define CV_VERSION_(MAJOR|MINOR|REVISION) +[0-9]+")
foreach(_part MAJOR MINOR REVISION)
  string(REGEX REPLACE ".*CV_VERSION_${_part} +([0-9]+).*" "\\1" _cv_${_part} "${_cv_version_lines}")
endforeach()
set(PACKAGE_VERSION "${_cv_MAJOR}.${_cv_MINOR}.${_cv_REVISION}")
if(PACKAGE_FIND_VERSION_MAJOR AND NOT PACKAGE_FIND_VERSION_MAJOR EQUAL _cv_MAJOR)
  set(PACKAGE_VERSION_COMPATIBLE FALSE)
elseif(PACKAGE_FIND_VERSION VERSION_GREATER PACKAGE_VERSION)
  set(PACKAGE_VERSION_COMPATIBLE FALSE)
else()
  set(PACKAGE_VERSION_COMPATIBLE TRUE)
  if(PACKAGE_FIND_VERSION VERSION_EQUAL PACKAGE_VERSION)
    set(PACKAGE_VERSION_EXACT TRUE)
  endif()
endif()
