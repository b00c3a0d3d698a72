add_executable(bench_midi_open midi_open_bench.cpp)
target_link_libraries(bench_midi_open PRIVATE orvane_sound orvane_settings Qt6::Core)
