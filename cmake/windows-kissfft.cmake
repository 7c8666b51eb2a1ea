include_guard(GLOBAL)
# The FFT library for the Windows build: kissfft, compiled with the cross
# compiler from the sources of Debian's kissfft package (fetched and checked
# against its signature by scripts/install-deps.sh windows), as the float
# library Debian builds, linked statically.
set(BRIMVALE_KISSFFT_SOURCE /usr/local/src/brimvale/kissfft CACHE PATH "kissfft sources")
if(NOT EXISTS ${BRIMVALE_KISSFFT_SOURCE}/kiss_fftr.c)
    message(FATAL_ERROR "kissfft sources not found at ${BRIMVALE_KISSFFT_SOURCE} "
                        "(Debian source package kissfft; scripts/install-deps.sh windows fetches it)")
endif()
enable_language(C)
add_library(brimvale_kissfft STATIC
    ${BRIMVALE_KISSFFT_SOURCE}/kiss_fft.c
    ${BRIMVALE_KISSFFT_SOURCE}/kiss_fftr.c)
target_include_directories(brimvale_kissfft SYSTEM PUBLIC ${BRIMVALE_KISSFFT_SOURCE})
target_compile_definitions(brimvale_kissfft PUBLIC kiss_fft_scalar=float)
# Its own code, not ours: built as its package builds it, without our warnings.
set_target_properties(brimvale_kissfft PROPERTIES C_STANDARD 99 POSITION_INDEPENDENT_CODE ON)
