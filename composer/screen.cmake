# The Composer screen's drawing: Qt Gui only, no widgets. The pictures it
# copies from are built into the library.
add_library(orvane_composer_screen STATIC
    composer_screen.cpp
    screen_layers.cpp
    screen_steps.cpp)
target_link_libraries(orvane_composer_screen PUBLIC orvane_platform Qt6::Gui)
qt_add_resources(orvane_composer_screen composer_screen_pictures
    PREFIX /composer
    BASE ${PROJECT_SOURCE_DIR}/assets
    FILES
        ${PROJECT_SOURCE_DIR}/assets/centre.png
        ${PROJECT_SOURCE_DIR}/assets/lamps.png
        ${PROJECT_SOURCE_DIR}/assets/buttons.png)
