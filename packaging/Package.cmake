# The Debian package, made by CPack from the install rules (scripts/package.sh
# configures with CMAKE_INSTALL_PREFIX=/usr and runs cpack -G DEB).
#
# The program loads the Firebird client at run time and starts its help
# viewer and database tool as programs, so dpkg-shlibdeps cannot see those:
# they are named here.

install(FILES ${CMAKE_CURRENT_LIST_DIR}/copyright DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/fumikura)
# Debian wants the changelog and manual pages compressed, without time stamps.
find_program(FUMIKURA_GZIP gzip REQUIRED)
set(FUMIKURA_PACKAGING_OUT ${CMAKE_BINARY_DIR}/packaging)
set(FUMIKURA_PACKAGING_FILES)
foreach(pair "changelog.Debian;doc/fumikura/changelog.Debian.gz"
             "fumikura-admin.1;man/man1/fumikura-admin.1.gz"
             "fumikura-admin.ja.1;man/ja/man1/fumikura-admin.1.gz"
             "fumikura.1;man/man1/fumikura.1.gz"
             "fumikura-createdb.1;man/man1/fumikura-createdb.1.gz"
             "fumikura-extract.1;man/man1/fumikura-extract.1.gz")
    list(GET pair 0 source)
    list(GET pair 1 target)
    set(output ${FUMIKURA_PACKAGING_OUT}/${target})
    get_filename_component(folder ${target} DIRECTORY)
    add_custom_command(
        OUTPUT ${output}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${FUMIKURA_PACKAGING_OUT}/${folder}
        COMMAND ${FUMIKURA_GZIP} -9nc ${CMAKE_CURRENT_LIST_DIR}/${source} > ${output}
        DEPENDS ${CMAKE_CURRENT_LIST_DIR}/${source}
        VERBATIM)
    list(APPEND FUMIKURA_PACKAGING_FILES ${output})
    install(FILES ${output} DESTINATION ${CMAKE_INSTALL_DATADIR}/${folder})
endforeach()
add_custom_target(fumikura_packaging_files ALL DEPENDS ${FUMIKURA_PACKAGING_FILES})
# So that the program's build is enough for an install.
add_dependencies(fumikura fumikura_packaging_files)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME fumikura)
set(CPACK_PACKAGE_VENDOR "fumikura")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "fumikura maintainers <maintainers@users.noreply.c-seed-fd0907ea.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "document management with a Japanese user interface")
set(CPACK_PACKAGE_DESCRIPTION
    "Stores whole files of any type in a Firebird database with their attributes
and keywords, finds them again by keywords, attributes, document numbers or
the words inside them, and keeps short notes beside them. One workstation
uses an embedded database; several share one on a Firebird server.
.
This package holds the program (fumikura), the text extractor it starts
(fumikura-extract), the administration tool (fumikura-admin), the tool that
makes a new database (fumikura-createdb), the help and the desktop entry.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# libfbclient2: loaded at the first connect; firebird3.0-server-core: the
# engine of embedded databases; firebird3.0-utils: isql-fb for
# fumikura-createdb; assistant-qt6: the help viewer; qt6-qpa-plugins: the
# window system; qt6-translations-l10n: Qt's own texts in Japanese.
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "libfbclient2, firebird3.0-server-core, firebird3.0-utils, assistant-qt6, qt6-qpa-plugins, qt6-translations-l10n, fonts-noto-cjk | fonts-ipafont-gothic")
# Pictures and PDF pages without text are read by OCR when Tesseract has
# Japanese; xdg-open opens the temporary copies.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "tesseract-ocr, tesseract-ocr-jpn, xdg-utils")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "firebird3.0-server")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
