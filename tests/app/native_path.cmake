# The whole program on the path it takes by itself (the sound server natively),
# on PulseAudio and on PipeWire; and a server restart under it, on a server of
# the test's own in each case.
add_test(NAME app_live_native_test COMMAND app_live_test
    --gtest_filter=BrimvaleLive.HumNull60SavesWhatWasPlayedWithTheHumRemoved)
brimvale_use_audio_server(app_live_native_test)
add_test(NAME app_live_native_pipewire_test COMMAND app_live_test
    --gtest_filter=BrimvaleLive.HumNull60SavesWhatWasPlayedWithTheHumRemoved)
brimvale_use_pipewire_server(app_live_native_pipewire_test)

string(MD5 app_server_tag "${CMAKE_BINARY_DIR}")
string(SUBSTRING "${app_server_tag}" 0 10 app_server_tag)
set(restart_pulseaudio_dir /tmp/brimvale-audio-${app_server_tag}-app)
set(restart_pipewire_dir /tmp/brimvale-pw-${app_server_tag}-app)
set(pulseaudio_script ${PROJECT_SOURCE_DIR}/scripts/audio-server.sh)
set(pipewire_script ${PROJECT_SOURCE_DIR}/scripts/pipewire-server.sh)
brimvale_server_client_env(${pulseaudio_script} ${restart_pulseaudio_dir} restart_pulseaudio_env)
brimvale_server_client_env(${pipewire_script} ${restart_pipewire_dir} restart_pipewire_env)
add_test(NAME app_live_restart_test COMMAND app_live_test
    --gtest_filter=BrimvaleLive.StatusFollowsTheSoundServerAwayAndBack)
set_property(TEST app_live_restart_test APPEND PROPERTY ENVIRONMENT ${restart_pulseaudio_env}
    BRIMVALE_SERVER_SCRIPT=${pulseaudio_script} BRIMVALE_SERVER_DIR=${restart_pulseaudio_dir})
add_test(NAME app_live_restart_pipewire_test COMMAND app_live_test
    --gtest_filter=BrimvaleLive.StatusFollowsTheSoundServerAwayAndBack)
set_property(TEST app_live_restart_pipewire_test APPEND PROPERTY ENVIRONMENT ${restart_pipewire_env}
    BRIMVALE_SERVER_SCRIPT=${pipewire_script} BRIMVALE_SERVER_DIR=${restart_pipewire_dir})

set(native_app_tests app_live_native_test app_live_native_pipewire_test app_live_restart_test
    app_live_restart_pipewire_test)
set_tests_properties(${native_app_tests} PROPERTIES TIMEOUT 180)
get_property(sanitizer_environment GLOBAL PROPERTY BRIMVALE_AUDIO_SANITIZER_ENV)
set_property(TEST ${native_app_tests} APPEND PROPERTY ENVIRONMENT BRIMVALE_LIVE_PATH=pulse
    QT_QPA_PLATFORM=offscreen ${sanitizer_environment})
