--------------------------------------------------------------------------------
--  Handler.......... : onRcvDone
--  Description...... : The client has applied enough updates.
--------------------------------------------------------------------------------

function KessumOnline.onRcvDone ( )
    this.bDoneReceived ( true )
    log.message ( "KessumOnline: the client is done" )
end
