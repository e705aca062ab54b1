# Install rules and the Debian package: program, launcher entry, icons and AppStream metainfo.
include(GNUInstallDirs)

# The AppStream id must be reverse-DNS; both values are placeholders until the project has a home.
set(KLEINTEXT_APPSTREAM_ID "org.example.kleintext" CACHE STRING "AppStream component id (reverse DNS)")
set(KLEINTEXT_HOMEPAGE "https://kleintext.example.org/" CACHE STRING "Home page, ending in /; the screenshot lies below it")

set(kleintext_packaging_dir ${CMAKE_CURRENT_LIST_DIR})
set(kleintext_metainfo ${CMAKE_BINARY_DIR}/packaging/${KLEINTEXT_APPSTREAM_ID}.metainfo.xml)
configure_file(${kleintext_packaging_dir}/kleintext.metainfo.xml.in ${kleintext_metainfo} @ONLY)

# The launcher wants a bitmap beside the SVG: rendered from the same picture by the same renderer
# as the window icon, so the two never differ.
qt_add_executable(rendericon ${kleintext_packaging_dir}/rendericon.cpp)
target_link_libraries(rendericon PRIVATE Qt6::Gui Qt6::Svg)
kleintext_warnings(rendericon)
set(kleintext_icon_png ${CMAKE_BINARY_DIR}/packaging/kleintext-48.png)
add_custom_command(OUTPUT ${kleintext_icon_png}
    COMMAND rendericon ${CMAKE_SOURCE_DIR}/resources/kleintext.svg 48 ${kleintext_icon_png}
    DEPENDS rendericon ${CMAKE_SOURCE_DIR}/resources/kleintext.svg
    COMMENT "Rendering the 48 x 48 icon")
add_custom_target(kleintext_icon ALL DEPENDS ${kleintext_icon_png})

# The change log and the manual page go out compressed as Debian wants them: gzip -9, without a
# name or time stamp, so the same sources give the same bytes.
set(kleintext_changelog_gz ${CMAKE_BINARY_DIR}/packaging/changelog.gz)
set(kleintext_manpage_gz ${CMAKE_BINARY_DIR}/packaging/kleintext.1.gz)
foreach(pair IN ITEMS "changelog|${kleintext_changelog_gz}" "kleintext.1|${kleintext_manpage_gz}")
    string(REPLACE "|" ";" pair "${pair}")
    list(GET pair 0 source)
    list(GET pair 1 output)
    add_custom_command(OUTPUT ${output}
        COMMAND gzip -9 -n -c ${kleintext_packaging_dir}/${source} > ${output}
        DEPENDS ${kleintext_packaging_dir}/${source}
        COMMENT "Compressing ${source}")
endforeach()
add_custom_target(kleintext_docs ALL DEPENDS ${kleintext_changelog_gz} ${kleintext_manpage_gz})

# Every library it needs is a system one: no run path into the install tree.
set_target_properties(kleintext PROPERTIES INSTALL_RPATH "")
install(TARGETS kleintext RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${kleintext_packaging_dir}/kleintext.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${CMAKE_SOURCE_DIR}/resources/kleintext.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
install(FILES ${kleintext_icon_png} RENAME kleintext.png
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/48x48/apps)
install(FILES ${kleintext_metainfo} DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${kleintext_packaging_dir}/copyright ${kleintext_changelog_gz} DESTINATION ${CMAKE_INSTALL_DOCDIR})
# German, as the program is, in the place every locale falls back to.
install(FILES ${kleintext_manpage_gz} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
# The editing component is linked in: its licences travel with the program.
install(FILES ${CMAKE_SOURCE_DIR}/third_party/qscintilla/LICENSE
        DESTINATION ${CMAKE_INSTALL_DOCDIR}/qscintilla)
install(FILES ${CMAKE_SOURCE_DIR}/third_party/qscintilla/scintilla/src/License.txt
        DESTINATION ${CMAKE_INSTALL_DOCDIR}/scintilla)

# Run-time packages that no library link reveals (translations, platform plugins, SVG support, the
# editor font): one list, shared with scripts/install-deps.sh.
file(STRINGS ${CMAKE_SOURCE_DIR}/scripts/deps/run.txt kleintext_run_lines)
set(kleintext_run_packages)
foreach(line IN LISTS kleintext_run_lines)
    string(STRIP "${line}" line)
    if(line AND NOT line MATCHES "^#")
        list(APPEND kleintext_run_packages ${line})
    endif()
endforeach()
list(JOIN kleintext_run_packages ", " kleintext_run_depends)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/scripts/deps/run.txt)

# Installing and packaging take what the build made and never start a build of every test program
# themselves: build first, then install or run cpack.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME kleintext)
set(CPACK_PACKAGE_VENDOR "kleintext")
set(CPACK_PACKAGE_CONTACT "kleintext <kleintext@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "small plain-text editor with a German user interface")
set(CPACK_PACKAGE_DESCRIPTION "One window with a toolbar, a large editing area, a status bar and a\nmain menu. Files keep their bytes; only a lone CR or LF becomes CR LF.")
set(CPACK_PACKAGE_HOMEPAGE_URL ${KLEINTEXT_HOMEPAGE})
set(CPACK_RESOURCE_FILE_LICENSE ${CMAKE_SOURCE_DIR}/LICENSE)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION editors)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS ${kleintext_run_depends})
# Native Wayland; without it Qt falls back to XWayland.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS qt6-wayland)
include(CPack)
