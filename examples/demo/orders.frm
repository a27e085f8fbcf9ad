<TITLE VALUE='Lumo demo: new order'><F STYLE='8'>  New order<F STYLE='0'>
  Order number <TEXT NAME='order' X='110' W='80' VALIDATE='3'>
  Customer <TEXT NAME='customer' X='110' W='200' VALIDATE='1'>
  Delivery <DATE NAME='due' X='110' VALUE='12/31/2026'>
  Product <LIST NAME='product' X='110' ITEMS='tea,Green tea,coffee,Coffee beans,cocoa,Cocoa' W='140' SELIDX='0'>
  Quantity <TEXT NAME='qty' X='110' W='50' VALUE='1' VALIDATE='3'>
  Payment <RADIO NAME='pay' X='110' VALUE='card' LABEL='Card' W='70' CHECKED='1'> <RADIO NAME='pay' VALUE='cash' LABEL='Cash' W='70'>
<CHECK NAME='express' X='110' LABEL='Express delivery' W='160'>
  Notes <MULTILINE NAME='notes' X='110' W='240' H='46'>

<SUBMIT NAME='send' X='110' VALUE='Send order' W='100' URL='orders.asp'>   <LINK NAME='back' VALUE='Back' W='60' URL='?H'>   <LINK NAME='home' VALUE='Home' W='60' URL='?0'>
