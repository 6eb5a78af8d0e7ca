# One sanitizer set for the whole build, so libraries and tests agree.
if(KESTROVA_SANITIZE)
  add_compile_options(-fsanitize=${KESTROVA_SANITIZE} -fno-omit-frame-pointer -g)
  add_link_options(-fsanitize=${KESTROVA_SANITIZE})
  if(KESTROVA_SANITIZE MATCHES "undefined")
    add_compile_options(-fno-sanitize-recover=undefined)
  endif()
endif()
