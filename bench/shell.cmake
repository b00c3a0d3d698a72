add_executable(bench_menu menu_bench.cpp)
target_link_libraries(bench_menu PRIVATE orvane_shell orvane_platform_qt Qt6::Gui)
