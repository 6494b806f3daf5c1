# Run by CPack after the package's files are staged and before they are
# packed.  A Debian package keeps its licence as usr/share/doc/quelm/copyright
# and its changelog as changelog.gz beside it; the LICENSE that a plain
# install puts there would be a second copy of the same text, so the package
# carries the copyright file in its place.
if(NOT CPACK_GENERATOR STREQUAL "DEB")
  return()
endif()
set(doc "${CPACK_TEMPORARY_INSTALL_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX}/share/doc/quelm")
if(NOT IS_DIRECTORY "${doc}")
  return()
endif()

foreach(file copyright changelog.gz)
  if(NOT EXISTS "${CPACK_QUELM_DEB_DOCS}/${file}")
    message(FATAL_ERROR "${CPACK_QUELM_DEB_DOCS}/${file} is missing: build the project first")
  endif()
  file(COPY "${CPACK_QUELM_DEB_DOCS}/${file}" DESTINATION "${doc}"
    FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
endforeach()
file(REMOVE "${doc}/LICENSE")
