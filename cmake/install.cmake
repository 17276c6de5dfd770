# Installs the header, the library (with the DLL's import library and .def on
# Windows), a CMake package and a pkg-config file.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

install(FILES include/TovakZofHU.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(TARGETS TovakZofHU EXPORT TovakZofHUTargets
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR})
if(WIN32)
  install(FILES TovakZofHU.def DESTINATION ${CMAKE_INSTALL_LIBDIR})
endif()
install(EXPORT TovakZofHUTargets NAMESPACE TovakZofHU::
  DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/TovakZofHU)
file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/TovakZofHUConfig.cmake
  "include(\"\${CMAKE_CURRENT_LIST_DIR}/TovakZofHUTargets.cmake\")\n")
write_basic_package_version_file(${CMAKE_CURRENT_BINARY_DIR}/TovakZofHUConfigVersion.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/TovakZofHUConfig.cmake
  ${CMAKE_CURRENT_BINARY_DIR}/TovakZofHUConfigVersion.cmake
  DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/TovakZofHU)
configure_file(cmake/TovakZofHU.pc.in ${CMAKE_CURRENT_BINARY_DIR}/TovakZofHU.pc @ONLY)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/TovakZofHU.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
