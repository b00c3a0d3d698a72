# Builds a MIME database from the song type's shared-mime-info package alone,
# as the system does once it is installed, and checks that *.ovs files are
# Orvane songs there; then that the desktop entry and the AppStream metadata
# name that type, and that the metadata launches the desktop entry.
#   cmake -DUPDATE_MIME_DATABASE=... -DDESKTOP_DIR=... -DWORK_DIR=... -P song_type_check.cmake
cmake_minimum_required(VERSION 3.25)

set(type application/x-orvane-song)
file(REMOVE_RECURSE "${WORK_DIR}")
file(COPY "${DESKTOP_DIR}/orvane.xml" DESTINATION "${WORK_DIR}/packages")
execute_process(COMMAND "${UPDATE_MIME_DATABASE}" "${WORK_DIR}"
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
# A malformed package is reported ("Failed to parse ...") but not in the status.
if(NOT rc EQUAL 0 OR out MATCHES "Failed|error")
    message(FATAL_ERROR "update-mime-database (${rc}): ${out}")
endif()

file(STRINGS "${WORK_DIR}/globs2" globs)
list(FIND globs "50:${type}:*.ovs" at)
if(at LESS 0)
    message(FATAL_ERROR "*.ovs is not ${type} in the database: ${globs}")
endif()
file(READ "${WORK_DIR}/${type}.xml" described)
if(NOT described MATCHES "<comment>Orvane song</comment>")
    message(FATAL_ERROR "${type} is not described as \"Orvane song\": ${described}")
endif()

file(READ "${DESKTOP_DIR}/jp.veltrano.Orvane.desktop" entry)
string(FIND "${entry}" "\nMimeType=${type};\n" at)
if(at LESS 0)
    message(FATAL_ERROR "the desktop entry does not open ${type}")
endif()
file(READ "${DESKTOP_DIR}/jp.veltrano.Orvane.metainfo.xml" metainfo)
foreach(want "<mediatype>${type}</mediatype>"
             "<launchable type=\"desktop-id\">jp.veltrano.Orvane.desktop</launchable>")
    string(FIND "${metainfo}" "${want}" at)
    if(at LESS 0)
        message(FATAL_ERROR "the metainfo lacks ${want}")
    endif()
endforeach()
