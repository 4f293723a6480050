// Remittance control table of the ERA conversion ("REMIT." + ST01 + ".ctl").
// ERR_HEADER line 1: the most claims a part takes before it is cut (a part
// cut at the limit holds one more); not a positive number gives 200.
// Line 2: SECOND for the claim-status rule of second remittances.
<START_ERR_HEADER>
200

<END_ERR_HEADER>
