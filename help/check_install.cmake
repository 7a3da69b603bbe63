# Installs the build into a fresh prefix and checks that the program, both
# help collections, the icon and the desktop entry are where the program and
# the desktop look for them.
#   cmake -DBUILD_DIR=<build> -DPREFIX=<empty folder> -P check_install.cmake
file(REMOVE_RECURSE "${PREFIX}")
execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${PREFIX}"
                RESULT_VARIABLE result OUTPUT_QUIET)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "cmake --install failed: ${result}")
endif()
foreach(file
        bin/fumikura
        share/fumikura/help/fumikura.qhc share/fumikura/help/fumikura.qch
        share/fumikura/Help/FumikuraHelp.qhc share/fumikura/Help/FumikuraHelp.qch
        share/icons/hicolor/scalable/apps/fumikura.svg
        share/applications/fumikura.desktop)
    if(NOT EXISTS "${PREFIX}/${file}")
        message(FATAL_ERROR "not installed: ${file}")
    endif()
endforeach()
file(STRINGS "${PREFIX}/share/applications/fumikura.desktop" entry ENCODING UTF-8)
foreach(line
        "Name=文書管理システム"
        "Exec=\"${PREFIX}/bin/fumikura\""
        "Path=${PREFIX}/share/fumikura"
        "Icon=fumikura")
    list(FIND entry "${line}" found)
    if(found EQUAL -1)
        message(FATAL_ERROR "desktop entry lacks the line: ${line}")
    endif()
endforeach()
