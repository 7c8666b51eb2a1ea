include_guard(GLOBAL)
# GoogleTest for the Windows build, compiled from the sources of Debian's
# googletest package; its own build names the targets GTest::gtest and
# GTest::gtest_main, as find_package(GTest) does.
set(BRIMVALE_GOOGLETEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest sources")
if(NOT EXISTS ${BRIMVALE_GOOGLETEST_SOURCE}/CMakeLists.txt)
    message(FATAL_ERROR "GoogleTest sources not found at ${BRIMVALE_GOOGLETEST_SOURCE} "
                        "(Debian package googletest; scripts/build-windows.sh installs it)")
endif()
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
add_subdirectory(${BRIMVALE_GOOGLETEST_SOURCE} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)
