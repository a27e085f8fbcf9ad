<TITLE VALUE='Lumo demo home'>
  Welcome to the Lumo demo.

  <LINK NAME='start' VALUE='Start page' W='100' URL='!start.htm'>
  <LINK NAME='orders' VALUE='Orders' W='100' URL='!orders.frm'>
  <LINK NAME='server' VALUE='Server page' W='100' URL='start.htm'>
  <LINK NAME='config' VALUE='Configure' W='100' URL='?A'>
