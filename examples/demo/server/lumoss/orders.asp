<TITLE VALUE='Lumo demo: order received'><F STYLE='8'>  Order received<F STYLE='0'>

  The server received the order. Thank you!

  <LINK NAME='home' VALUE='Home' W='60' URL='?0'>   <LINK NAME='orders' VALUE='Another order' W='110' URL='!orders.frm'>
