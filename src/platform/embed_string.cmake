# Writes the text of IN into OUT as the C++ string kPageInterfaceSource.
file(READ ${IN} ZVX_TEXT)
file(WRITE ${OUT}.tmp "// Generated from page_interface.js.\nnamespace zvx {\nextern const char* const kPageInterfaceSource;\nconst char* const kPageInterfaceSource = R\"zvxjs(${ZVX_TEXT})zvxjs\";\n}\n")
file(RENAME ${OUT}.tmp ${OUT})
