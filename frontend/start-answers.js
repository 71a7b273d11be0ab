// The answers to the start's first calls. The program's shell serves this
// path itself with the answers it computes as the page asks for it (the
// bridge takes each once in place of its call); this stand-in, which the
// shell serves to anything else and a plain browser gets, has none.
