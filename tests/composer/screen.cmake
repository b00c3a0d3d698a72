orvane_test(composer_screen_tests
    SOURCES screen_test.cpp
    LIBS orvane_composer_screen)
target_compile_definitions(composer_screen_tests PRIVATE
    ORVANE_ASSETS_DIR="${PROJECT_SOURCE_DIR}/assets")
