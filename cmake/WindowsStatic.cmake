# The Windows x64 build links every dependency statically (scripts/windows-deps
# builds them): the headers of the static libraries need their "static" macros,
# and the system libraries they use are named here, since the find modules and
# pkg-config files describe shared builds. Each executable carries its own C and
# C++ runtime, so the installer ships no DLLs besides Qt's.
set(SHELFWATCH_WINDOWS_SYSTEM_LIBS ws2_32 crypt32 bcrypt secur32 advapi32 normaliz wldap32 iphlpapi shell32 ole32)

function(shelfwatch_static_defines target)
  if(TARGET ${target})
    set_property(TARGET ${target} APPEND PROPERTY INTERFACE_COMPILE_DEFINITIONS ${ARGN})
  endif()
endfunction()
function(shelfwatch_static_links target)
  if(TARGET ${target})
    set_property(TARGET ${target} APPEND PROPERTY INTERFACE_LINK_LIBRARIES ${ARGN})
  endif()
endfunction()

shelfwatch_static_defines(CURL::libcurl CURL_STATICLIB)
shelfwatch_static_links(CURL::libcurl ZLIB::ZLIB ${SHELFWATCH_WINDOWS_SYSTEM_LIBS})
shelfwatch_static_defines(EXPAT::EXPAT XML_STATIC)
foreach(part uc data)
  shelfwatch_static_defines(ICU::${part} U_STATIC_IMPLEMENTATION)
endforeach()
# The common library needs the data after it in link order.
shelfwatch_static_links(ICU::uc ICU::data)
shelfwatch_static_defines(PkgConfig::LIBZIP ZIP_STATIC)
shelfwatch_static_links(PkgConfig::LIBZIP ZLIB::ZLIB bcrypt)
shelfwatch_static_links(PkgConfig::XLSXWRITER ZLIB::ZLIB)
shelfwatch_static_links(SQLite::SQLite3 Threads::Threads)

# No runtime DLLs of the compiler beside the programs, except for a program that
# loads Qt's DLLs (target property SHELFWATCH_SHARED_RUNTIME): it shares their C++
# and thread runtime DLLs, so that one copy of each is in the process.
foreach(option -static -static-libgcc -static-libstdc++)
  add_link_options("$<$<NOT:$<BOOL:$<TARGET_PROPERTY:SHELFWATCH_SHARED_RUNTIME>>>:${option}>")
endforeach()
# Unicode Windows API throughout; no min/max macros from windows.h.
add_compile_definitions(UNICODE _UNICODE NOMINMAX WIN32_LEAN_AND_MEAN _WIN32_WINNT=0x0A00)
