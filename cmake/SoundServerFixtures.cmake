# Private sound servers for the tests of every folder (tests/live, tests/app,
# tests/windows), started by the scripts in qa/servers. SERVER is pulseaudio,
# pipewire, or pipewire-48k (PipeWire with its graph at 48 kHz).
#
#   brimvale_use_sound_server(SERVER TESTS...)
#       the build folder's shared server: the fixture SERVER_server starts it
#       before the first of these tests and stops it after the last; one test
#       on it at a time (they share its sinks); the client environment set.
#   brimvale_use_own_sound_server(SERVER SUFFIX TESTS...)
#       a server in a folder of the tests' own, which they start, restart or
#       kill themselves: the client environment, and BRIMVALE_SERVER_SCRIPT and
#       BRIMVALE_SERVER_DIR for the script to call.
#   brimvale_sound_server_dir(SERVER SUFFIX OUT)
#       that folder; each server writes its pid to DIR/NAME.pid (the PulseAudio
#       daemon's is DIR/pulseaudio.pid).
#
# Under a sanitizer, the environment also carries the suppressions for what
# the audio libraries themselves do, which is not our fault.
#
# Every test on a server is labelled sound-server (the fixtures too): those, and
# those under Wine, are the only tests scripts/test.sh lets retry.
#
# Each test folder includes this itself: the variables below belong to the
# folder that includes it, and the fixtures are made once whoever asks first.

set(BRIMVALE_SOUND_SERVER_SCRIPTS ${PROJECT_SOURCE_DIR}/qa/servers)

set(BRIMVALE_AUDIO_SANITIZER_ENV "")
if(BRIMVALE_SANITIZE STREQUAL "address")
    set(BRIMVALE_AUDIO_SANITIZER_ENV
        "ASAN_OPTIONS=fast_unwind_on_malloc=0"
        "LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/tests/live/sanitizer-audio-libraries.lsan.supp")
elseif(BRIMVALE_SANITIZE STREQUAL "thread")
    set(BRIMVALE_AUDIO_SANITIZER_ENV
        "TSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/tests/live/sanitizer-audio-libraries.tsan.supp")
endif()

function(brimvale_sound_server_script server out)
    if(NOT server MATCHES "^(pulseaudio|pipewire|pipewire-48k)$")
        message(FATAL_ERROR "no sound server '${server}': pulseaudio, pipewire or pipewire-48k")
    endif()
    set(${out} ${BRIMVALE_SOUND_SERVER_SCRIPTS}/${server}.sh PARENT_SCOPE)
endfunction()

# Under /tmp, tagged by the build folder: the socket path must stay short
# whatever the build folder, and two build folders never share a server.
function(brimvale_sound_server_dir server suffix out)
    string(MD5 tag "${CMAKE_BINARY_DIR}")
    string(SUBSTRING "${tag}" 0 10 tag)
    set(short audio)
    if(server STREQUAL "pipewire")
        set(short pw)
    elseif(server STREQUAL "pipewire-48k")
        set(short pw48)
    endif()
    set(${out} /tmp/brimvale-${short}-${tag}${suffix} PARENT_SCOPE)
endfunction()

# The client environment for a server folder, as the script prints it.
function(brimvale_sound_server_client_env server dir out)
    brimvale_sound_server_script(${server} script)
    execute_process(COMMAND ${script} env ${dir}
        OUTPUT_VARIABLE lines OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
    string(REPLACE "export " "" lines "${lines}")
    string(REPLACE "\n" ";" lines "${lines}")
    set(${out} "${lines}" PARENT_SCOPE)
endfunction()

function(brimvale_use_sound_server server)
    brimvale_sound_server_script(${server} script)
    brimvale_sound_server_dir(${server} "" dir)
    set(fixture ${server}_server)
    get_property(made GLOBAL PROPERTY BRIMVALE_FIXTURE_${fixture})
    if(NOT made)
        set_property(GLOBAL PROPERTY BRIMVALE_FIXTURE_${fixture} ON)
        add_test(NAME ${fixture}_start COMMAND ${script} start ${dir})
        set_tests_properties(${fixture}_start PROPERTIES FIXTURES_SETUP ${fixture} TIMEOUT 60)
        add_test(NAME ${fixture}_stop COMMAND ${script} stop ${dir})
        set_tests_properties(${fixture}_stop PROPERTIES FIXTURES_CLEANUP ${fixture} TIMEOUT 60)
        set_property(TEST ${fixture}_start ${fixture}_stop APPEND PROPERTY LABELS sound-server)
    endif()
    brimvale_sound_server_client_env(${server} ${dir} environment)
    set_tests_properties(${ARGN} PROPERTIES FIXTURES_REQUIRED ${fixture} RESOURCE_LOCK ${fixture})
    set_property(TEST ${ARGN} APPEND PROPERTY ENVIRONMENT ${environment}
        ${BRIMVALE_AUDIO_SANITIZER_ENV})
    set_property(TEST ${ARGN} APPEND PROPERTY LABELS sound-server)
endfunction()

function(brimvale_use_own_sound_server server suffix)
    brimvale_sound_server_script(${server} script)
    brimvale_sound_server_dir(${server} ${suffix} dir)
    brimvale_sound_server_client_env(${server} ${dir} environment)
    set_property(TEST ${ARGN} APPEND PROPERTY ENVIRONMENT ${environment}
        ${BRIMVALE_AUDIO_SANITIZER_ENV}
        BRIMVALE_SERVER_SCRIPT=${script} BRIMVALE_SERVER_DIR=${dir})
    set_property(TEST ${ARGN} APPEND PROPERTY LABELS sound-server)
endfunction()
