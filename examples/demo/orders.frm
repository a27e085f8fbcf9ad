<TITLE VALUE='Orders'>
Order number <TEXT NAME='order' W='80' VALIDATE='3'>
Customer     <TEXT NAME='customer' W='160' VALIDATE='1'>
Notes        <MULTILINE NAME='notes' W='200' H='60'>

<SUBMIT NAME='send' VALUE='Send' URL='orders.asp'>  <LINK NAME='back' VALUE='Back' URL='?H'>
