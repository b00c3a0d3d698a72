add_executable(bench_player player_bench.cpp)
target_link_libraries(bench_player PRIVATE orvane_test_doubles orvane_player_ui orvane_composer orvane_midi
                                           orvane_settings Qt6::Widgets)
