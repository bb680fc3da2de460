# Each top-level folder is one static library. Its sources are found by globbing so that a new
# component is just a new file pair; CONFIGURE_DEPENDS re-runs the glob when files appear.

# Loading a precompiled header costs time in proportion to its size, so each holds only what most
# of its users include. The tests' programs are one source each and load theirs once a program.
set(PELMOT_PCH_CORE_HEADERS
  <QtCore/QObject> <QtCore/QString> <QtCore/QByteArray> <QtCore/QVariant> <QtCore/QList>
  <QtCore/QHash> <QtCore/QDebug> <QtGui/QImage>
  <vector> <string> <optional> <expected> <memory> <functional> <algorithm>)
# The libraries load theirs once a batch, so it also holds the widget and painting headers that
# half of their sources reach.
set(PELMOT_PCH_HEADERS ${PELMOT_PCH_CORE_HEADERS}
  <QtCore/QFile> <QtCore/QFileInfo> <QtCore/QDir> <QtCore/QUrl> <QtCore/QPointer> <QtCore/QTimer>
  <QtGui/QPainter> <QtGui/QPainterPath> <QtWidgets/QApplication> <QtWidgets/QWidget>
  <QtWidgets/QLabel> <QtWidgets/QBoxLayout> <QtWidgets/QPushButton> <cmath> <array>)

set(PELMOT_UNITY_BATCH 16 CACHE STRING "Sources of a library compiled together in one unit")
# Sources that give a file-local helper a name another source of their library also uses; they
# compile alone. Named without their folder so that a moved file keeps its place here.
set(PELMOT_COMPILED_ALONE
  X11WindowHints.cpp RegularFile.cpp
  UkAnnotate.cpp UkCapture.cpp UkPlatform.cpp UkRecording.cpp UkSettings.cpp
  SavedAreaList.cpp HistoryPanelState.cpp
  ArrowPath.cpp CanvasFrameCache.cpp
  VideoTranscoder.cpp
  RecordingFrameWindow.cpp MenuBarIcon.cpp AfterCaptureTable.cpp CloudCoding.cpp
  PinnedImageView.cpp QuickAccessCardView.cpp KeystrokeView.cpp ScrollingPreview.cpp
  RecorderControlsView.cpp RecordingSettingsPopover.cpp OnboardingPages.cpp RememberedAreas.cpp
  UrlCommandHandler.cpp ScrollingPanels.cpp)
# Xlib's header defines macros (None, Bool, Status…) that would leak into the rest of a batch.
list(APPEND PELMOT_COMPILED_ALONE TextProperty.cpp)

# Sources are compiled in batches: the headers behind the precompiled one are then parsed once a
# batch rather than once a source, and the precompiled header, large as it is, is loaded once a
# batch too. Together that is most of a clean build's time.
function(pelmot_unity_build target)
  get_target_property(sources ${target} SOURCES)
  foreach(source IN LISTS sources)
    get_filename_component(file ${source} NAME)
    if(file IN_LIST PELMOT_COMPILED_ALONE)
      set_source_files_properties(${source} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
    endif()
  endforeach()
  set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${PELMOT_UNITY_BATCH})
  # In a batch every source but the batch file counts as a header, so a coroutine frame holding a
  # file-local type would be reported as if a header leaked it.
  target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
endfunction()

function(pelmot_module name)
  cmake_parse_arguments(ARG "" "" "DEPENDS;LIBRARIES" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS
    ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  list(FILTER sources EXCLUDE REGEX "/main\\.cpp$")
  if(NOT sources)
    add_library(${name} INTERFACE)
    target_link_libraries(${name} INTERFACE ${ARG_DEPENDS} ${ARG_LIBRARIES})
    target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR})
    return()
  endif()
  add_library(${name} STATIC ${sources})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${ARG_DEPENDS} ${ARG_LIBRARIES})
  # One precompiled header serves every library: the first one builds it, the others use its copy,
  # which their own definitions (a superset of the first one's) leave valid.
  get_property(pch_owner GLOBAL PROPERTY PELMOT_PCH_OWNER)
  if(pch_owner)
    target_precompile_headers(${name} REUSE_FROM ${pch_owner})
  else()
    target_precompile_headers(${name} PRIVATE ${PELMOT_PCH_HEADERS})
    set_property(GLOBAL PROPERTY PELMOT_PCH_OWNER ${name})
  endif()
  pelmot_unity_build(${name})
endfunction()

# A program of one source (a test, a driver, a benchmark) seldom declares a QObject class of its
# own; without one it skips the moc step and the empty source that step would add to compile.
function(pelmot_moc_only_if_needed target source)
  file(STRINGS ${source} qobject_lines REGEX "Q_OBJECT" LIMIT_COUNT 1)
  if(NOT qobject_lines)
    set_target_properties(${target} PROPERTIES AUTOMOC OFF AUTOUIC OFF AUTORCC OFF)
  endif()
endfunction()
