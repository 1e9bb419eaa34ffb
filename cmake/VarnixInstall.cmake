# Installing the framework for applications: the shared library, its public
# headers under include/varnixscan/, a CMake package and a pkg-config file.
# Every destination is relative, so `cmake --install --prefix` and DESTDIR
# decide where they go.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

# The headers an application includes, and what they include: the scan
# control object, image objects, notifications, the device connection, the
# installed-scanner list, the engine calls a host needs beyond them and the
# run loop the engine's waits turn. None of them includes an engine header.
set(VX_PUBLIC_HEADERS
    framework/ScanControl.h framework/ScanControlLink.h framework/ScanTypes.h framework/ScanNotifications.h
    framework/ScanCGImage.h framework/ScanEngineAccess.h framework/ScanVersion.h framework/support/ScannerInfo.h
    common/ScanConnect.h platform/CoreGraphics.h platform/NotificationCenter.h platform/PropertyList.h
    platform/PropertyListBounds.h platform/RunLoop.h)

# vx_install_framework(TARGET): versions and installs the shared library.
function(vx_install_framework target)
  set(map ${PROJECT_SOURCE_DIR}/cmake/VarnixScan.map)
  set_target_properties(${target} PROPERTIES
    VERSION ${PROJECT_VERSION} SOVERSION ${PROJECT_VERSION_MAJOR}
    LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/lib
    LINK_DEPENDS ${map})
  target_link_options(${target} PRIVATE -Wl,--version-script=${map})
  # Every symbol resolved when linking (the sanitizer builds leave their
  # runtime's to the program).
  if(NOT (VX_SANITIZE OR VX_TSAN OR VX_FUZZ))
    target_link_options(${target} PRIVATE -Wl,--no-undefined)
  endif()
  install(TARGETS ${target} LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
  foreach(header ${VX_PUBLIC_HEADERS})
    get_filename_component(dir ${header} DIRECTORY)
    install(FILES ${PROJECT_SOURCE_DIR}/${header} DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/varnixscan/${dir})
  endforeach()

  set(cmakedir ${CMAKE_INSTALL_LIBDIR}/cmake/VarnixScan)
  configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/VarnixScanConfig.cmake.in
                                ${CMAKE_BINARY_DIR}/VarnixScanConfig.cmake INSTALL_DESTINATION ${cmakedir})
  write_basic_package_version_file(${CMAKE_BINARY_DIR}/VarnixScanConfigVersion.cmake
                                   COMPATIBILITY SameMajorVersion)
  install(FILES ${CMAKE_BINARY_DIR}/VarnixScanConfig.cmake ${CMAKE_BINARY_DIR}/VarnixScanConfigVersion.cmake
          DESTINATION ${cmakedir})

  # The pkg-config file names absolute paths, so it is written when
  # installing, for the prefix given then.
  install(CODE "
    set(VX_PC_LIBDIR \"${CMAKE_INSTALL_LIBDIR}\")
    set(VX_PC_INCLUDEDIR \"${CMAKE_INSTALL_INCLUDEDIR}\")
    set(VX_PC_VERSION \"${PROJECT_VERSION}\")
    configure_file(\"${PROJECT_SOURCE_DIR}/cmake/varnixscan.pc.in\" \"${CMAKE_BINARY_DIR}/install/varnixscan.pc\" @ONLY)
    file(INSTALL \"${CMAKE_BINARY_DIR}/install/varnixscan.pc\" DESTINATION \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_LIBDIR}/pkgconfig\")")
endfunction()
