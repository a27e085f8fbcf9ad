' OS variables: the runtime's own names, the interface texts, configuration values, the host's
' environment; names that mean nothing here keep their own text
'> [3.6][*HWID][Ok][*GL_12][*CFGVAR99][][0]
print "[" + getosvar$("*lumoversion") + "][" + getosvar$("*HWID") + "][" + getosvar$("*GL_0") + "][" + getosvar$("*GL_12") + "][" + getosvar$("*CFGVAR99") + "][" + getosvar$("LUMO_UNSET_VARIABLE_42") + "][" + getosvar$("*NEEDRMOUSEEVENTS") + "]"
a = setosvar("*GL_0", "Fine")
b = setosvar("*cfgvar3", "77")
c = setosvar("*CFGVAR2", "secret")
d = setosvar("*NEEDRMOUSEEVENTS", "1")
e = setosvar("*DEVINFO4SYNC", "handheld 7")
f = setosvar("LUMO_SOME_HOST_VARIABLE", "x")
g = setosvar("*CFGVAR21", "ignored")
'> [Fine][77][77][secret][1][handheld 7][*CFGVAR21]
print "[" + getosvar$("*GL_0") + "][" + getosvar$("*CFGVAR3") + "][" + getusrid$() + "][" + getosvar$("*CFGVAR2") + "][" + getosvar$("*NEEDRMOUSEEVENTS") + "][" + getosvar$("*DEVINFO4SYNC") + "][" + getosvar$("*CFGVAR21") + "]"
'= a 1
'= b 1
'= f 0
'= g 1
home$ = getosvar$("PATH")
