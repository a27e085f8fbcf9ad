<TITLE VALUE='Lumo demo: home'><F STYLE='8'>  Lumo demo: a small order-taking application<F STYLE='0'>

  Take an order, look at every kind of control, or read the news from the server.

  <LINK NAME='orders' VALUE='New order' W='180' URL='!orders.frm'>
  <LINK NAME='controls' VALUE='Every kind of control' W='180' URL='!controls.htm'>
  <LINK NAME='styled' VALUE='A page with its own style' W='180' URL='!styled.htm'>
  <LINK NAME='news' VALUE='News from the server' W='180' URL='news.htm'>
  <LINK NAME='about' VALUE='About this demo' W='180' URL='!about.htm'>
  <LINK NAME='config' VALUE='Settings' W='180' URL='?A'>

  F1 opens the menu (Home, Back, Sync, About, Quit). F12 ends the program.
