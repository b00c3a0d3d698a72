add_executable(bench_player player_bench.cpp)
target_link_libraries(bench_player PRIVATE orvane_player_ui orvane_midi Qt6::Widgets)
