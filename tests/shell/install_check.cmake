# Installs the build into a fresh prefix and checks what a Linux desktop needs:
# the program, its data, the desktop entry, the icons, the AppStream metadata,
# the song type and the manual pages; then that a program in the installed
# bin/ and one in the build tree both find their data, that the installed
# program answers --version without a display, and that it starts.
#   cmake -DBUILD_DIR=... -DPREFIX=... -DPROBE=... -P install_check.cmake

file(REMOVE_RECURSE "${PREFIX}")
execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${PREFIX}"
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(NOT rc EQUAL 0)
    message(FATAL_ERROR "cmake --install failed:\n${out}")
endif()

set(desktop_entry share/applications/jp.veltrano.Orvane.desktop)
set(expected bin/orvane ${desktop_entry}
    share/icons/hicolor/32x32/apps/orvane.png share/icons/hicolor/64x64/apps/orvane.png
    share/metainfo/jp.veltrano.Orvane.metainfo.xml share/mime/packages/orvane.xml
    share/man/man1/orvane.1 share/man/man1/orvane-song.1
    share/orvane/bg.bmp share/orvane/ovd001.dat share/orvane/translations/orvane_en.qm)
foreach(kind d a b)
    foreach(n 0 1 2 3 4)
        list(APPEND expected share/orvane/${kind}${n}.txt)
    endforeach()
endforeach()
foreach(f ${expected})
    if(NOT EXISTS "${PREFIX}/${f}")
        message(FATAL_ERROR "not installed: ${f}")
    endif()
endforeach()
# Only the program and its song tool go into bin/: no test or probe rides along.
file(GLOB installed_programs RELATIVE "${PREFIX}/bin" "${PREFIX}/bin/*")
list(SORT installed_programs)
if(NOT installed_programs STREQUAL "orvane;orvane-song")
    message(FATAL_ERROR "bin/ holds more than the program: ${installed_programs}")
endif()

# Each icon is a PNG of its folder's size (width and height at bytes 16..23).
foreach(size 32 64)
    file(READ "${PREFIX}/share/icons/hicolor/${size}x${size}/apps/orvane.png" head
         LIMIT 24 HEX)
    string(SUBSTRING "${head}" 0 16 magic)
    string(SUBSTRING "${head}" 32 16 dims)
    math(EXPR hex_size "${size}" OUTPUT_FORMAT HEXADECIMAL)
    string(REPLACE "0x" "" hex_size "${hex_size}")
    string(LENGTH "${hex_size}" len)
    if(len EQUAL 1)
        set(hex_size "0${hex_size}")
    endif()
    if(NOT magic STREQUAL "89504e470d0a1a0a" OR NOT dims STREQUAL "000000${hex_size}000000${hex_size}")
        message(FATAL_ERROR "icon ${size}x${size} is not a ${size} x ${size} PNG (${head})")
    endif()
endforeach()

# The desktop entry starts the program by name, with the file it is given,
# and names the installed icon.
file(STRINGS "${PREFIX}/${desktop_entry}" entry)
foreach(line "[Desktop Entry]" "Type=Application" "Name=Orvane" "Exec=orvane %f" "Icon=orvane")
    list(FIND entry "${line}" at)
    if(at LESS 0)
        message(FATAL_ERROR "${desktop_entry} lacks the line '${line}'")
    endif()
endforeach()

# The data lookup from the build tree and from the installed bin/.
function(expect_folder probe folder)
    execute_process(COMMAND "${probe}" RESULT_VARIABLE rc OUTPUT_VARIABLE found
                    ERROR_VARIABLE err OUTPUT_STRIP_TRAILING_WHITESPACE)
    file(REAL_PATH "${folder}" want)
    if(NOT rc EQUAL 0 OR NOT found STREQUAL want)
        message(FATAL_ERROR "${probe} found '${found}', expected '${want}': ${err}")
    endif()
endfunction()
expect_folder("${PROBE}" "${BUILD_DIR}/data")
file(COPY "${PROBE}" DESTINATION "${PREFIX}/bin")
get_filename_component(probe_name "${PROBE}" NAME)
expect_folder("${PREFIX}/bin/${probe_name}" "${PREFIX}/share/orvane")
file(REMOVE "${PREFIX}/bin/${probe_name}")

# Help and version are answered before Qt looks for a display.
unset(ENV{DISPLAY})
unset(ENV{WAYLAND_DISPLAY})
unset(ENV{QT_QPA_PLATFORM})
execute_process(COMMAND "${PREFIX}/bin/orvane" --version TIMEOUT 10
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0 OR NOT out MATCHES "^orvane \\(Orvane Beta Version Build [0-9.]+\\)\n$")
    message(FATAL_ERROR "orvane --version without a display (${rc}): '${out}' ${err}")
endif()

# The installed program starts and keeps running on its menu. Its settings say
# that the update check ran today, and point it at a closed loopback port in
# case it runs anyway: nothing leaves the machine.
string(TIMESTAMP today "%Y-%m-%dT%H:%M:%S")
file(WRITE "${PREFIX}/config/orvane/orvane.ini"
     "[UPDATE]\nLASTCHECK=${today}\nSERVER=http://127.0.0.1:9\n")
set(ENV{XDG_CONFIG_HOME} "${PREFIX}/config")
set(ENV{QT_QPA_PLATFORM} offscreen)
execute_process(COMMAND "${PREFIX}/bin/orvane" TIMEOUT 3
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(NOT rc MATCHES "timeout")
    message(FATAL_ERROR "the installed program ended on its own (${rc}):\n${out}")
endif()
message(STATUS "installed into ${PREFIX}: program, data and desktop files found")
