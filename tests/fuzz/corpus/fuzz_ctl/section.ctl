<START_SEG_ID_TABLE>
29,isa,-,-,-,-,-,-,- // comment
17,GS
<END_SEG_ID_TABLE>
