# One sanitizer set for the whole build, so libraries and tests agree.
if(KESTROVA_SANITIZE)
  add_compile_options(-fsanitize=${KESTROVA_SANITIZE} -fno-omit-frame-pointer -g)
  add_link_options(-fsanitize=${KESTROVA_SANITIZE})
  if(KESTROVA_SANITIZE MATCHES "undefined")
    add_compile_options(-fno-sanitize-recover=undefined)
  endif()
endif()
if(KESTROVA_SANITIZE MATCHES "thread" AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  # GCC warns that ThreadSanitizer does not model std::atomic_thread_fence, which
  # Boost.Asio uses internally; with warnings as errors that would stop the build.
  add_compile_options(-Wno-tsan)
endif()
