# Boost's headers for the Windows build: korvalix_boost_headers, where they
# are found. The relay client needs only header-only Boost (Asio, Beast, and
# Boost.System, header-only since 1.69), and Debian's libboost-dev headers
# are the same for every platform: they choose Winsock themselves when
# _WIN32 is defined. Only the boost/ folder goes on the cross compiler's
# path, through a link in the build folder, never the build machine's whole
# /usr/include, where glibc's pthread.h or zlib.h would stand in for
# mingw-w64's own.
set(KORVALIX_BOOST_INCLUDE /usr/include CACHE PATH "The folder holding Boost's boost/ headers (Debian's libboost-dev)")
set(boost_version_header ${KORVALIX_BOOST_INCLUDE}/boost/version.hpp)
set(boost_version 0)
if(EXISTS ${boost_version_header})
  file(STRINGS ${boost_version_header} boost_version_line REGEX "^#define BOOST_VERSION [0-9]+")
  string(REGEX REPLACE "^#define BOOST_VERSION ([0-9]+).*" "\\1" boost_version "${boost_version_line}")
endif()
if(boost_version GREATER_EQUAL 107000 AND EXISTS ${KORVALIX_BOOST_INCLUDE}/boost/beast/websocket.hpp)
  set(boost_link_folder ${CMAKE_BINARY_DIR}/boost-headers)
  file(MAKE_DIRECTORY ${boost_link_folder})
  file(CREATE_LINK ${KORVALIX_BOOST_INCLUDE}/boost ${boost_link_folder}/boost SYMBOLIC)
  add_library(korvalix_boost_headers INTERFACE)
  target_include_directories(korvalix_boost_headers SYSTEM INTERFACE ${boost_link_folder})
  # Asio's sockets are Winsock 2's (ws2_32), its connect and accept
  # extensions mswsock's.
  target_link_libraries(korvalix_boost_headers INTERFACE ws2_32 mswsock)
  math(EXPR boost_major "${boost_version} / 100000")
  math(EXPR boost_minor "${boost_version} / 100 % 1000")
  message(STATUS "The relay client: Boost ${boost_major}.${boost_minor}'s headers from ${KORVALIX_BOOST_INCLUDE}")
endif()
