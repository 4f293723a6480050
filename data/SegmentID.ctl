// Segment ids of an 837 professional claim and the functions bound to them.
// Row: id, tag, qualifier (element 1; - any; 0 empty), last NM101, last HL01,
//      last CLM01, last SBR01 (unused), last LX01, last payer.
// Context columns: - any, X any non-empty value, 0 must be empty, else equal.
// The engine relies on these ids: 5 BHT, 16 GE, 17 GS, 28 IEA, 29 ISA, 70 SE,
// 71 ST, and 40, 41, 53 for the rest of the batch header group.
<START_SEG_ID_TABLE>
29,ISA,-,-,-,-,-,-,-
17,GS,-,-,-,-,-,-,-
71,ST,-,-,-,-,-,-,-
5,BHT,-,-,-,-,-,-,-
40,NM1,41,-,-,-,-,-,-
41,PER,-,41,-,-,-,-,-
53,NM1,40,-,-,-,-,-,-
// Remittance (835) and acknowledgement (999, 277) segments. They come
// before any HL of an 837 can (HL context empty), so 837 segments of the same
// tag keep their own rows below; NM1*QC must precede row 18 for that reason.
110,BPR,-,-,0,-,-,-,-
126,N1,PE,-,0,-,-,-,-
123,CLP,-,-,0,-,-,-,-
84,NM1,QC,-,0,-,-,-,-
63,REF,EA,-,0,-,-,-,-
118,LQ,-,-,0,-,-,-,-
119,SVC,-,-,0,-,-,-,-
111,CAS,-,-,0,-,-,-,-
144,MIA,-,-,0,-,-,-,-
145,MOA,-,-,0,-,-,-,-
130,DTM,-,-,0,-,-,-,-
132,AK1,-,-,-,-,-,-,-
133,AK2,-,-,-,-,-,-,-
134,IK3,-,-,-,-,-,-,-
135,IK4,-,-,-,-,-,-,-
136,IK5,-,-,-,-,-,-,-
137,AK9,-,-,-,-,-,-,-
131,STC,-,-,-,-,-,-,-
6,HL,1,-,-,-,-,-,-                 // the bill's first HL: the billing provider, no parent
1,HL,-,-,-,-,-,-,-
2,PRV,-,-,-,-,-,-,-
3,NM1,85,-,-,-,-,-,-
20,N3,-,85,-,-,-,-,-
21,N4,-,85,-,-,-,-,-
7,REF,-,85,-,-,-,-,-
8,NM1,87,-,-,-,-,-,-
9,SBR,-,-,-,-,-,-,-
10,NM1,IL,-,-,-,-,-,-
11,DMG,-,-,-,-,-,-,-
12,NM1,PR,-,-,-,-,-,-
14,PAT,-,-,-,-,-,-,-
18,NM1,QC,-,-,-,-,-,-
19,CLM,-,-,-,-,-,-,-
22,HI,-,-,-,-,-,-,-
23,LX,-,-,-,-,-,-,-
24,SV1,-,-,-,-,-,-,-
13,DTP,472,-,-,X,-,X,-
15,DTP,-,-,-,X,-,0,-
70,SE,-,-,-,-,-,-,-
16,GE,-,-,-,-,-,-,-
28,IEA,-,-,-,-,-,-,-
148,<V>,-,-,-,-,-,-,-               // claim variables of the bill that follows, never written
99,DEFAULT,-,-,-,-,-,-,-
<END_SEG_ID_TABLE>

// segment id : element : component : processing function, in run order.
<START_SEG_PROC_FN_TABLE>
29:13:0:SAVETRANSMISSIONID      // ISA13 is the transmission id (nine digits)
17:6:0:SETTRANSMISSIONID        // GS06 = GE02
71:2:0:SETTRANSMISSIONID        // ST02 = SE02
71:1:0:INCNUMBILLS              // every ST starts a bill
19:1:0:SETCLAIMNO
19:1:0:INCNUMCLAIMS
19:2:0:SAVECLAIMCHARGE
9:1:0:SETSBRTYPE                // payer responsibility of the claims that follow
19:5:3:SAVEADJCODE              // counts the claim by frequency and responsibility
// Interchange header: every ISA element at its X12 width, empty ones from
// the parameters. SETONEBATCH sits here so the switch is set before the
// first BHT.
29:1:0:FMTISA01
29:1:0:SETONEBATCH
29:2:0:FMTISA02
29:3:0:FMTISA03
29:4:0:FMTISA04
29:5:0:ISA05IFNULL
29:6:0:ISA06IFNULL
29:7:0:ISA07IFNULL
29:8:0:ISA08IFNULL
29:9:0:FMTISA09
29:10:0:FMTISA10
29:11:0:SETISA11
29:11:0:FMTISA11
29:12:0:SETISA12
29:12:0:FMTISA12
29:14:0:FMTISA14
29:15:0:TESTFLAGIFNULL
29:16:0:FMTISA16
17:2:0:GS02IFNULL
17:3:0:GS03IFNULL
17:8:0:SPECIDIFNULL
71:3:0:SETSTSPECID
40:3:0:SETSUBMITTERNAMEIFNULL
40:9:0:ETINIFNULL
41:2:0:TECHNAMEIFNULL
41:4:0:TECHPHONEIFNULL
// HL numbering. The engine counts every BHT (id 5) itself before these run,
// so INCREMENTBHTCOUNT must never be bound on id 5: each batch would count
// twice and STARTHL would miss the first one. STARTHL restarts the numbers
// at the first batch (every batch when ONEBATCH is NO); HL01 takes the next
// number and a child HL's HL02 its parent's, so in one-batch mode the
// numbers run on from bill to bill.
5:1:0:STARTHL
6:1:0:INCREMENTHL
1:1:0:INCREMENTHL
1:2:0:SETPARENTHLBACK1
29:1:0:INCISALEVEL              // envelope depths, for the level checks
28:1:0:DECISALEVEL
17:1:0:INCGSLEVEL
16:1:0:DECGSLEVEL
71:1:0:INCSTLEVEL
70:1:0:DECSTLEVEL
71:1:0:RESETFIRSTCLAIM          // a bill starts with no claim total compared
24:2:0:SETDETAILCHARGE          // SV102 adds to the claim's line total
70:1:0:SAVEPREVIOUSCLAIMCHARGE  // so SE compares the bill's last claim
// The receiver's NM109 "ACTUAL" asks for the bill's own payer id (<PAYORID>);
// a bill without one gets a "missing" text, which the keyword check reports.
53:9:0:SETNM109_40_THEN_GS03
// Payer ids: the payer's NM109 is the claim's payer id (shown in the index
// prefix); the payer's name is kept for the licence-type rules.
12:9:0:SETPAYORID
12:3:0:SAVEINSNAME
// A "<V>" line stores its element 1 ("<PAYORID>66783JJT", the bill number of
// an adjustment claim) as a claim variable of the bill it stands in or
// before.
148:1:0:ADDVARSUBENTRY
<END_SEG_PROC_FN_TABLE>

// segment id : element : component : check function : message
<START_SEG_ERR_FN_TABLE>
29:1:0:ISALEVELEQ1CHK:Interchange started inside another interchange
28:1:0:ISALEVELEQ0CHK:Interchange trailer without its header
17:1:0:GSLEVELEQ1CHK:Functional group started inside another group
16:1:0:GSLEVELEQ0CHK:Functional group trailer without its header
71:1:0:STLEVELEQ1CHK:Transaction set started before the previous one ended
70:1:0:STLEVELEQ0CHK:Transaction set trailer without its header
19:1:0:NULLCHK:Claim number is missing
19:2:0:ZEROCLAIMCHARGECHK:Claim charge is zero
19:2:0:TOTDETAILCHARGEEQCLAIMCHARGE:Claim charge differs from its line charges  // the claim before
19:5:3:CLAIMADJCODECHK:Claim frequency code is not 1, 7 or 8
70:1:0:TOTDETAILCHARGEEQCLAIMCHARGE:Claim charge differs from its line charges  // the last claim
24:2:0:NUMERICCHK:Line charge is not a number
24:4:0:WARNIF0CHK:Service units are zero
13:3:0:VALIDDATECHK:Service date is not a valid date
53:9:0:FINDERRORKEYWORD:Receiver id
<END_SEG_ERR_FN_TABLE>

<START_BROWSER_EXE_NAME>
xdg-open
<END_BROWSER_EXE_NAME>
