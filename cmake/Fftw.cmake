# The pitch detector's transforms run on FFTW's single-precision real
# transforms where FFTW is installed (Debian: libfftw3-dev), several times
# faster than juce::dsp::FFT's own engine, which does the work otherwise. Both
# give the same note decisions. Only source/dsp/FftwRealTransform.cpp sees
# FFTW, so the JUCE modules compile the same either way.
# -DORVANTA_USE_FFTW=OFF builds without FFTW, e.g. to compare the two.
option(ORVANTA_USE_FFTW "Run the pitch detector's transforms on FFTW when it is installed" ON)
if(ORVANTA_USE_FFTW)
    find_path(ORVANTA_FFTW_INCLUDE_DIR fftw3.h)
    find_library(ORVANTA_FFTW_LIBRARY fftw3f)
    find_library(ORVANTA_FFTW_THREADS_LIBRARY fftw3f_threads)
endif()
if(ORVANTA_USE_FFTW AND ORVANTA_FFTW_INCLUDE_DIR AND ORVANTA_FFTW_LIBRARY AND ORVANTA_FFTW_THREADS_LIBRARY)
    set_source_files_properties(source/dsp/FftwRealTransform.cpp PROPERTIES
        COMPILE_DEFINITIONS ORVANTA_HAS_FFTW=1
        INCLUDE_DIRECTORIES "${ORVANTA_FFTW_INCLUDE_DIR}")
    target_link_libraries(Orvanta PRIVATE "${ORVANTA_FFTW_THREADS_LIBRARY}" "${ORVANTA_FFTW_LIBRARY}")
    message(STATUS "Pitch detector transforms: FFTW (${ORVANTA_FFTW_LIBRARY})")
else()
    message(STATUS "Pitch detector transforms: juce::dsp::FFT")
endif()
