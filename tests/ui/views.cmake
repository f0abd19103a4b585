# Status view, languages, dialogs and settings rules of the main window.
set(PRAGANT_VIEWS_FIXTURES ${CMAKE_CURRENT_SOURCE_DIR}/fixtures)

pragant_add_test(NAME tst_StatusView SOURCES tst_StatusView.cpp fixtures/ViewsSupport.h
  LIBS pragant_test_gui LABELS ui)
pragant_add_test(NAME tst_History SOURCES tst_History.cpp
  LIBS pragant_test_gui LABELS ui)
# The signal survey dialog, alone and opened from the status page.
pragant_add_test(NAME tst_Survey SOURCES tst_Survey.cpp LIBS pragant_test_gui LABELS ui)
# Alt+letter on every page and in every dialog, in each language.
pragant_add_test(NAME tst_Mnemonics SOURCES tst_Mnemonics.cpp fixtures/ViewsSupport.h
  LIBS pragant_test_gui LABELS ui)
pragant_add_test(NAME tst_Languages SOURCES tst_Languages.cpp fixtures/ViewsSupport.h
  LIBS pragant_test_gui LABELS ui)
pragant_add_test(NAME tst_Dialogs SOURCES tst_Dialogs.cpp fixtures/ViewsSupport.h
  LIBS pragant_test_gui LABELS ui)
pragant_add_test(NAME tst_SettingsRules SOURCES tst_SettingsRules.cpp fixtures/ViewsSupport.h
  LIBS pragant_test_gui LABELS ui)
pragant_add_test(NAME tst_SettingsFileGui SOURCES tst_SettingsFileGui.cpp fixtures/ViewsSupport.h
  LIBS pragant_test_gui LABELS ui)
target_compile_definitions(tst_SettingsFileGui PRIVATE
  PRAGANT_VIEWS_FIXTURES="${PRAGANT_VIEWS_FIXTURES}")

# Pictures of the real window on the simulated device in all three languages, not a test:
#   QT_QPA_PLATFORM=offscreen app_screenshot OUT-DIR
add_executable(app_screenshot app_screenshot.cpp)
target_link_libraries(app_screenshot PRIVATE pragant_test_gui)

# Fit at every size, language and scale: the same test at 100, 125, 150 and 200 %.
pragant_add_test(NAME tst_Layout SOURCES tst_Layout.cpp fixtures/ViewsSupport.h
  LIBS pragant_test_gui LABELS ui)
foreach(scale 1.25 1.5 2)
  string(REPLACE "." "" percent "${scale}00")
  string(SUBSTRING "${percent}" 0 3 percent)
  add_test(NAME tst_Layout_${percent} COMMAND tst_Layout)
  set_tests_properties(tst_Layout_${percent} PROPERTIES LABELS ui TIMEOUT 300
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;QT_SCALE_FACTOR=${scale}")
endforeach()

# Names for assistive technology on every focusable control.
pragant_add_test(NAME tst_Accessibility SOURCES tst_Accessibility.cpp fixtures/ViewsSupport.h
  LIBS pragant_test_gui LABELS ui)
pragant_add_test(NAME tst_HistoryView SOURCES tst_HistoryView.cpp LIBS pragant_test_gui LABELS ui journal)
