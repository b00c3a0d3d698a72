add_executable(bench_own_port own_port_bench.cpp)
target_link_libraries(bench_own_port PRIVATE orvane_composer orvane_sound orvane_platform_qt
                                             orvane_settings orvane_jack_testkit Qt6::Core)
target_compile_definitions(bench_own_port PRIVATE ORVANE_SOURCE_DATA="${PROJECT_SOURCE_DIR}/data")
add_executable(bench_soak soak_bench.cpp)
target_link_libraries(bench_soak PRIVATE orvane_composer orvane_composer_screen orvane_sound
                                         orvane_platform_qt orvane_settings orvane_jack_testkit
                                         Qt6::Gui)
target_compile_definitions(bench_soak PRIVATE ORVANE_SOURCE_DATA="${PROJECT_SOURCE_DIR}/data")
