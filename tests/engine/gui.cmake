# Window tests of the renaming job's two dialogs and of the whole job through the main window.
pelrin_add_qtest(test_tdlg_gui SOURCES test_tdlg_gui.cpp LIBS pelrin_gui)
pelrin_add_qtest(test_job_gui SOURCES test_job_gui.cpp LIBS pelrin_gui)
