# Lua 5.4 as the imported target tolvane::lua. On Linux Debian's liblua5.4-dev through
# pkg-config; for Windows the static library tools/windows/build-lua.sh makes from
# Debian's own source, found under TOLVANE_LUA_DIR (include/ and lib/).
if(TARGET tolvane::lua)
  return()
endif()
if(WIN32)
  set(TOLVANE_LUA_DIR "" CACHE PATH "Lua 5.4 for Windows (tools/windows/build-lua.sh)")
  # Named directly: the cross toolchain's find root would move any searched path.
  if(NOT EXISTS "${TOLVANE_LUA_DIR}/include/lua.hpp" OR NOT EXISTS "${TOLVANE_LUA_DIR}/lib/liblua5.4.a")
    message(FATAL_ERROR "Lua for Windows not found in TOLVANE_LUA_DIR='${TOLVANE_LUA_DIR}' "
                        "(tools/windows/build-lua.sh builds it)")
  endif()
  add_library(tolvane::lua STATIC IMPORTED)
  set_target_properties(tolvane::lua PROPERTIES IMPORTED_LOCATION "${TOLVANE_LUA_DIR}/lib/liblua5.4.a"
                                                INTERFACE_INCLUDE_DIRECTORIES "${TOLVANE_LUA_DIR}/include")
else()
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(TOLVANE_LUA REQUIRED IMPORTED_TARGET lua5.4)
  add_library(tolvane::lua ALIAS PkgConfig::TOLVANE_LUA)
endif()
