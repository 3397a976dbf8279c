# The ActionScript virtual machine over arbitrary action bytes.
mantaro_fuzz_target(fuzz_script ${CMAKE_CURRENT_LIST_DIR}/FuzzScript.cpp LIBS flashcore fixtures Qt6::Gui)
# The virtual machine over programs of a small ActionScript grammar.
mantaro_fuzz_target(fuzz_script_grammar ${CMAKE_CURRENT_LIST_DIR}/FuzzScriptGrammar.cpp LIBS flashcore fixtures Qt6::Gui)
