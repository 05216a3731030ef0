# `cpack` in the build folder makes a Debian package of the installed files
# (tallymere_<version>_<arch>.deb); dpkg-shlibdeps (dpkg-dev) finds the
# Debian packages of the shared libraries it needs.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tallymere)
set(CPACK_PACKAGE_VENDOR "Tallymere developers")
set(CPACK_PACKAGE_CONTACT "Tallymere developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_PACKAGE_DESCRIPTION
    "Tallymere reads a CODA output file of MCMC samples of each individual's strength, orders the individuals of every sample, counts the distinct orderings and reports the posterior probability of each ordering and the 95% credible set. Its Posterior Explorer gives the posterior probability of partial orders. tallymere-cli runs the same analysis from the command line.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Qt's platform plugins (xcb, wayland) are only recommended by its libraries,
# yet the desktop program cannot open a window without them.
if(TALLYMERE_BUILD_GUI)
    set(CPACK_DEBIAN_PACKAGE_DEPENDS qt6-qpa-plugins)
endif()
include(CPack)
