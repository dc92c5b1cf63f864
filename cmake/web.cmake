# The browser build (VORN_PLATFORM=web, emscripten): compile and link settings. Included by the
# top-level CMakeLists.txt once vorn_engine exists; scripts/build-web configures with emcmake.
#
#  - The shell keeps its own loops (the setup, the precalc with its loading bar, the main loop,
#    the pause mode's sleeps). In a page every one of them must give the browser its turn, so the
#    program is built with Asyncify: a swap waits for the next animation frame and a sleep for a
#    timer, and the browser paints, plays and takes input in between.
#  - The command line's parser (CLI11) reports through C++ exceptions, and the song decoder
#    turns an allocation failure into its "Not enough memory" code: only these two files are
#    built with exceptions, so that no other code pays for them.
#  - One instance of the program per run (MODULARIZE): a page that plays again makes a fresh
#    one, with fresh globals, instead of re-entering main().

target_compile_options(vorn_engine PUBLIC -fno-exceptions)
set_source_files_properties(${CMAKE_SOURCE_DIR}/shell/options.cpp
  ${CMAKE_SOURCE_DIR}/platform/songdecode.cpp PROPERTIES COMPILE_OPTIONS "-fexceptions")

function(vorn_web_program target)
  target_link_options(${target} PRIVATE
    -fexceptions
    -sASYNCIFY=1
    # The page's waits for a frame, for a turn of the event loop and for Run
    # (platform/web/video.cpp).
    -sASYNCIFY_IMPORTS=pageNextAnimationFrame,pageYield,pageAwaitRun
    # The deepest unwind is a swap inside the precalc's texture set-up.
    -sASYNCIFY_STACK_SIZE=65536
    -sMODULARIZE=1
    -sEXPORT_NAME=createVorn
    -sENVIRONMENT=web
    -sEXIT_RUNTIME=1
    -sALLOW_MEMORY_GROWTH=1
    -sINITIAL_MEMORY=134217728
    -sTOTAL_STACK=5242880
    -sMIN_WEBGL_VERSION=1
    -sMAX_WEBGL_VERSION=1
    -sEXPORTED_FUNCTIONS=_main,_vornWebAudioPump,_vornWebSongSeconds,_vornWebPaused,_vornWebPause,_vornWebLeave,_vornWebClose,_vornWebLoadingSteps,_vornWebLoadingStepsInAll
    -sEXPORTED_RUNTIME_METHODS=FS,ENV
    -lGL)
  set_target_properties(${target} PROPERTIES SUFFIX ".js")
endfunction()
