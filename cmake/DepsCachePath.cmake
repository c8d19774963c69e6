# Where scripts/linux-deps and scripts/windows-deps keep what they build: the user's cache,
# under a folder keyed on the script's lock file exactly as the script computes it, so that a
# changed lock never reuses an old build. Read by the toolchain files.
function(brumewell_deps_cache_path kind out)
  file(SHA256 "${CMAKE_CURRENT_FUNCTION_LIST_DIR}/../scripts/${kind}.lock" _lock_hash)
  string(SUBSTRING "${_lock_hash}" 0 16 _lock_hash)
  if(DEFINED ENV{XDG_CACHE_HOME} AND NOT "$ENV{XDG_CACHE_HOME}" STREQUAL "")
    set(_cache "$ENV{XDG_CACHE_HOME}")
  else()
    set(_cache "$ENV{HOME}/.cache")
  endif()
  set(${out} "${_cache}/brumewell/${kind}/${_lock_hash}" PARENT_SCOPE)
endfunction()
