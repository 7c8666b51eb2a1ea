# Installs the build into a fresh folder and validates it as one installed system.
# Usage: cmake -DBUILD_DIR=... -DSTAGE_DIR=... -DAPPSTREAMCLI=... [-DWITH_PROCESS=ON] [-DWITH_STATION=ON]
#            -P validate_installed_tree.cmake
file(REMOVE_RECURSE ${STAGE_DIR})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${STAGE_DIR}/usr
    OUTPUT_QUIET RESULT_VARIABLE installed)
if(NOT installed EQUAL 0)
    message(FATAL_ERROR "cmake --install into ${STAGE_DIR} failed: ${installed}")
endif()

set(expected share/doc/brimvale/copyright share/metainfo/io.github.brimvale.Brimvale.metainfo.xml
    share/applications/brimvale.desktop bin/brimvale)
if(WITH_PROCESS)
    list(APPEND expected bin/brimvale-process)
endif()
if(WITH_STATION)
    list(APPEND expected bin/brimvale-station lib/systemd/user/brimvale-station.service)
endif()
foreach(file ${expected})
    if(NOT EXISTS ${STAGE_DIR}/usr/${file})
        message(FATAL_ERROR "not installed: ${file}")
    endif()
endforeach()

execute_process(COMMAND ${APPSTREAMCLI} validate-tree --no-net --pedantic --explain ${STAGE_DIR}
    RESULT_VARIABLE valid)
if(NOT valid EQUAL 0)
    message(FATAL_ERROR "appstreamcli validate-tree found faults in the installed tree")
endif()
