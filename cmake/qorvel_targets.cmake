# qorvel_own_target(TARGET): marks a target as QORVEL's own code. With
# QORVEL_WARNINGS_AS_ERRORS (the CI presets) its warnings stop the build; libraries built
# from other projects' sources, and the user's own build, are never held to that.
function(qorvel_own_target target)
  if(QORVEL_WARNINGS_AS_ERRORS)
    set_target_properties(${target} PROPERTIES COMPILE_WARNING_AS_ERROR ON)
  endif()
endfunction()
