# The program on the sound server's own protocol (src/audio/pulse), against
# both servers a desktop runs: the private PulseAudio of the fixture above, and
# a private PipeWire with its pulse server (scripts/pipewire-server.sh), whose
# fixture "pipewire_server" starts it before the first test that needs it.
set(BRIMVALE_PIPEWIRE_SERVER_SCRIPT ${PROJECT_SOURCE_DIR}/scripts/pipewire-server.sh)
set(BRIMVALE_PIPEWIRE_SERVER_DIR /tmp/brimvale-pw-${audio_server_tag})

function(brimvale_server_client_env script dir out)
    execute_process(COMMAND ${script} env ${dir}
        OUTPUT_VARIABLE lines OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
    string(REPLACE "export " "" lines "${lines}")
    string(REPLACE "\n" ";" lines "${lines}")
    set(${out} "${lines}" PARENT_SCOPE)
endfunction()

brimvale_server_client_env(${BRIMVALE_PIPEWIRE_SERVER_SCRIPT} ${BRIMVALE_PIPEWIRE_SERVER_DIR}
    pipewire_server_env)
set_property(GLOBAL PROPERTY BRIMVALE_PIPEWIRE_SERVER_ENV "${pipewire_server_env}")

add_test(NAME pipewire_server_start
    COMMAND ${BRIMVALE_PIPEWIRE_SERVER_SCRIPT} start ${BRIMVALE_PIPEWIRE_SERVER_DIR})
set_tests_properties(pipewire_server_start PROPERTIES FIXTURES_SETUP pipewire_server TIMEOUT 60)
add_test(NAME pipewire_server_stop
    COMMAND ${BRIMVALE_PIPEWIRE_SERVER_SCRIPT} stop ${BRIMVALE_PIPEWIRE_SERVER_DIR})
set_tests_properties(pipewire_server_stop PROPERTIES FIXTURES_CLEANUP pipewire_server TIMEOUT 60)

# As brimvale_use_audio_server, for the PipeWire server.
function(brimvale_use_pipewire_server)
    get_property(environment GLOBAL PROPERTY BRIMVALE_PIPEWIRE_SERVER_ENV)
    get_property(sanitizer_environment GLOBAL PROPERTY BRIMVALE_AUDIO_SANITIZER_ENV)
    set_tests_properties(${ARGN} PROPERTIES
        FIXTURES_REQUIRED pipewire_server
        RESOURCE_LOCK pipewire_server)
    set_property(TEST ${ARGN} APPEND PROPERTY ENVIRONMENT ${environment} ${sanitizer_environment})
endfunction()

# The live stream tests on the native path, on both servers.
add_test(NAME live_stream_native_test COMMAND live_stream_test)
brimvale_use_audio_server(live_stream_native_test)
add_test(NAME live_stream_native_pipewire_test COMMAND live_stream_test)
brimvale_use_pipewire_server(live_stream_native_pipewire_test)
set_tests_properties(live_stream_native_test live_stream_native_pipewire_test PROPERTIES TIMEOUT 120)
set_property(TEST live_stream_native_test live_stream_native_pipewire_test APPEND PROPERTY
    ENVIRONMENT BRIMVALE_LIVE_PATH=pulse)

# Identity, server restart and stream moves, each server started (and
# restarted) by the test itself in a folder of its own.
brimvale_add_live_test(live_native_test live_native_test.cpp)
set(native_pulseaudio_dir ${BRIMVALE_AUDIO_SERVER_DIR}-native)
set(native_pipewire_dir ${BRIMVALE_PIPEWIRE_SERVER_DIR}-native)
brimvale_server_client_env(${BRIMVALE_AUDIO_SERVER_SCRIPT} ${native_pulseaudio_dir} native_pulseaudio_env)
brimvale_server_client_env(${BRIMVALE_PIPEWIRE_SERVER_SCRIPT} ${native_pipewire_dir} native_pipewire_env)
set_property(TEST live_native_test APPEND PROPERTY ENVIRONMENT ${native_pulseaudio_env}
    BRIMVALE_SERVER_SCRIPT=${BRIMVALE_AUDIO_SERVER_SCRIPT} BRIMVALE_SERVER_DIR=${native_pulseaudio_dir})
add_test(NAME live_native_pipewire_test COMMAND live_native_test)
set_tests_properties(live_native_pipewire_test PROPERTIES TIMEOUT 180)
set_property(TEST live_native_pipewire_test APPEND PROPERTY ENVIRONMENT ${native_pipewire_env}
    ${audio_sanitizer_env}
    BRIMVALE_SERVER_SCRIPT=${BRIMVALE_PIPEWIRE_SERVER_SCRIPT} BRIMVALE_SERVER_DIR=${native_pipewire_dir})

# The stream contract's table on the native backend, on both servers.
brimvale_add_live_test(live_pulse_contract_test live_pulse_contract_test.cpp)
brimvale_use_audio_server(live_pulse_contract_test)
add_test(NAME live_pulse_contract_pipewire_test COMMAND live_pulse_contract_test)
set_tests_properties(live_pulse_contract_pipewire_test PROPERTIES TIMEOUT 120)
brimvale_use_pipewire_server(live_pulse_contract_pipewire_test)
